// clsTrackDataTest.cpp - the card record through its dispatch interface: the
// defaults of a new record, the card-range lookup of every Card write, the
// fields the UK screens read, the parser of the reader's text with its
// Track2Read event, and the copy of a signature pad driver's values.
#include "eft/session/clsTrackData.h"

#include <gtest/gtest.h>

#include <vector>

#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/SessionTest.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/WithEvents.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

using testing::SessionTest;

// Card ranges for the parser tests, one per line with fields split by semicolons. The first two
// fields bound the leading digits and the last one names the scheme: 5412345678901234 starts with
// 54, which lies between 51 and 55, and so gives MASTERCARD, while 4111111111111111 starts with 4
// and gives VISA. Tests write this text to IINTable.txt in the data directory before they write a
// card or track data, because each lookup needs the file.
constexpr const char* kTable = "4;4;x;2;2;VISA\r\n51;55;x;0;0;MASTERCARD\r\n";

// A signature pad driver as the record reads it: its values by name, and the
// order in which they were read.
class PadValues : public com::Dispatchable<PadValues> {
public:
    // The table is built once and shared by all instances, so its getters receive the object as a
    // parameter and do not capture it.
    static const com::MemberTable& Members() {
        using P = PadValues;
        // Makes a getter for one text field from a pointer to that member. The getter notes its
        // name in `read` before it returns the value, which is how the order of reads becomes
        // visible to the test.
        const auto text = [](const char* name, std::string P::*field) {
            // Name and field pointer are captured by value because the getter lives on in the
            // static table after this call has returned.
            return [name, field](P& p, auto) {
                p.read.push_back(name);
                return vb::Variant(p.*field);
            };
        };
        static const com::MemberTable table =
            com::MemberTableBuilder<P>("PadValues")
                .Get("Card", {}, text("Card", &P::card))
                .Get("ExpiryDate", {}, text("ExpiryDate", &P::expiry))
                .Get("Track2Data", {}, text("Track2Data", &P::track2))
                .Get("SignatureData", {}, text("SignatureData", &P::signature))
                .Get("CashBack", {}, [](P& p, auto) {
                    p.read.push_back("CashBack");
                    // FromWhole gives the 12 and the converted 0.5 adds the fraction, so the test
                    // can see that 12.5 arrives without being cut to a whole number.
                    return vb::Variant(vb::Currency::FromWhole(12) + vb::CCur(vb::Variant(0.5)));
                })
                .Get("CardType", {}, [](P& p, auto) {
                    p.read.push_back("CardType");
                    return vb::Variant(std::int32_t{1});
                })
                .Get("PIN", {}, text("PIN", &P::pin))
                .Get("CustomerName", {}, text("CustomerName", &P::name))
                .Build();
        return table;
    }
    std::string card = "5412345678901234";
    std::string expiry = "2701";
    std::string track2 = "5412345678901234=2701101";
    std::string signature = "0,0 10,10";
    std::string pin = "1234";
    std::string name = "ANN  LEE";
    // Repeated reads are kept as separate entries, so reading a value twice shows as well as the
    // order.
    std::vector<std::string> read;
};

class clsTrackDataTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The card-range table is looked for under this directory, so it has to be set before a
        // test writes a card number.
        gstrDataDirectory = "C:\\Vx\\";
        // The error box writes its lines to the add-in's log.
        gobjLog = vb::MakeObject<clsLog>();
        record_ = com::CreateObject(kTrackDataProgId);
    }
    void TearDown() override {
        // The record is released before the log that its error box writes to, the reverse of the
        // order in SetUp.
        record_ = nullptr;
        gobjLog = nullptr;
        SessionTest::TearDown();
    }
    std::string Text(const char* name) { return vb::CStr(com::Get(record_, name)); }
    vb::ObjectRef record_;
};

TEST_F(clsTrackDataTest, NewRecordHasTheSeparatorsAndEmptyTexts) {
    EXPECT_EQ(Text("StartSentinel"), ";");
    EXPECT_EQ(Text("EndSentinel"), "?");
    EXPECT_EQ(Text("Track2Splitter"), "=");
    EXPECT_EQ(Text("MemberSplitter"), "^");
    for (const char* name : {"Address", "Zip", "CVV", "StDate", "IssueNo", "Card", "ExpiryDate", "PIN", "CardScheme"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Text(name), "");
    }
    EXPECT_FALSE(vb::CBool(com::Get(record_, "TracksProcessed")));
    // Zero means that no track data has been written yet; a write of TrackData turns it to 1.
    EXPECT_EQ(vb::CLng(com::Get(record_, "CardReadState")), 0);
}

TEST_F(clsTrackDataTest, CardWriteNamesTheSchemeOfTheFirstMatchingRange) {
    WriteRootFile("C:\\Vx\\IINTable.txt", "4;4;x;2;2;VISA\r\n51;55;x;0;0;MASTERCARD\r\n6;6\r\n");
    // The rows share one record and depend on their order. 3011000000000004 lies in no range and
    // keeps VISA from the row before it; 6011000000000004 matches the line "6;6", whose last field
    // is "6", and the empty number then keeps that "6".
    struct Row {
        const char* id;
        const char* card;
        const char* scheme;
    } rows[] = {
        {"two-digit range", "5412345678901234", "MASTERCARD"},
        {"one-digit range", "4111111111111111", "VISA"},
        {"no range keeps the last scheme", "3011000000000004", "VISA"},
        {"line without a name gives its last field", "6011000000000004", "6"},
        {"empty number matches nothing", "", "6"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Let(record_, "Card", std::string(row.card));
        EXPECT_EQ(Text("Card"), row.card);
        EXPECT_EQ(Text("CardScheme"), row.scheme);
    }
}

TEST_F(clsTrackDataTest, CardWriteWithoutTheTableRaisesAfterStoringTheNumber) {
    // The folder gets a file, but not the table, so the lookup fails with error 53, file not
    // found.
    WriteRootFile("C:\\Vx\\other.txt", "");
    try {
        com::Let(record_, "Card", std::string("4111"));
        // Reached only if the write raised nothing, which would otherwise let the test pass
        // without checking the error.
        FAIL() << "no error for a missing card-range table";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 53);
    }
    // The number is stored before the lookup, so a caller that catches the error finds the new
    // card number in the record.
    EXPECT_EQ(Text("Card"), "4111");
}

TEST_F(clsTrackDataTest, StoredCardFieldsReadBackAndClearKeepsTheAddress) {
    // This line has three fields where other tables here have six; the name is still found because
    // it is taken from the end.
    WriteRootFile("C:\\Vx\\IINTable.txt", "4;4;VISA\r\n");
    const std::pair<const char*, const char*> values[] = {
        {"Address", "12"}, {"PIN", "AB1 2CD"}, {"CVV", "123"}, {"StDate", "0124"}, {"IssueNo", "2"},
        {"ExpiryDate", "2712"}, {"Card", "4111111111111111"}};
    // The write of Card also sets CardScheme through the lookup, which gives the Clear below
    // something to empty.
    for (const auto& [name, value] : values) com::Let(record_, name, std::string(value));
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Text(name), value);
    }
    com::Call(record_, "Clear");
    for (const char* name : {"Card", "ExpiryDate", "PIN", "CardScheme"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Text(name), "");
    }
    // Address and CVV stay as they were, so a caller that uses the record again after Clear still
    // reads the earlier values unless it writes new ones.
    EXPECT_EQ(Text("Address"), "12");
    EXPECT_EQ(Text("CVV"), "123");
}

// One write of reader text and what the record should hold afterwards. An empty `card` or `expiry`
// means that the field was never filled.
struct ParseRow {
    const char* id;
    const char* raw;
    bool typed;           // written a character at a time while no track 2 is in
    int events;           // Track2Read raised
    const char* card;
    const char* expiry;
    bool processed;
    const char* box;      // the box the write shows; "" none
};

TEST_F(clsTrackDataTest, TrackDataWritesAreParsedIntoTheCardFields) {
    WriteRootFile("C:\\Vx\\IINTable.txt", kTable);
    // In ";4111111111111111=2512101?" the text between the sentinels is split at "=": the left
    // part is the card, and the first four characters of the right part, "2512", are the expiry.
    // Track 1 alone fills nothing. Without "=" the card is stored and the tracks count as
    // processed before the expiry fails, so that row has a card and a box but no event.
    const ParseRow rows[] = {
        {"track 2", ";4111111111111111=2512101?", false, 1, "4111111111111111", "2512", true, ""},
        {"track 2 typed", ";4111111111111111=2512101?", true, 1, "4111111111111111", "2512", true, ""},
        {"track 1 alone", "%B4111111111111111^LEE/ANN^2512101?", false, 0, "", "", false, ""},
        {"track 1 then track 2 typed", "%B4111111111111111^LEE/ANN^2512101?;5412345678901234=2701101?", true, 1,
         "5412345678901234", "2701", true, ""},
        {"both tracks at once", "%B4111^LEE/ANN^2512?;5412345678901234=2701101?", false, 1, "5412345678901234",
         "2701", true, ""},
        {"three tracks keep the first two", "%B4111^LEE/ANN^2512?;4111111111111111=2512?;0123456?", false, 1,
         "4111111111111111", "2512", true, ""},
        {"no end sentinel yet", ";4111111111111111=25", false, 0, "", "", false, ""},
        {"only the end sentinel", "?", false, 0, "", "", false, "Invalid credit card track information"},
        {"end sentinel first", "?;4111111111111111=2512?", false, 0, "", "", false,
         "Invalid credit card track information"},
        {"track 2 without its splitter", ";4111111111111111?", false, 0, "4111111111111111", "", true,
         "Subscript out of range"},
    };
    for (const ParseRow& row : rows) {
        SCOPED_TRACE(row.id);
        // A new record for each row keeps a card or a processed mark from the row before out of
        // the checks.
        vb::ObjectRef record = com::CreateObject(kTrackDataProgId);
        int events = 0;
        com::WithEvents holder;
        // The handler has to be in place before the write, because the event is raised while the
        // write is still running.
        holder.On("Track2Read", [&events](auto) { ++events; });
        holder.Set(record);
        if (*row.box) Script({forms::step::Answer(forms::vbOK, row.box)});
        const std::string raw = row.raw;
        if (row.typed) {
            // Each write passes the text so far, as ";", then ";4", then ";41". The loop stops
            // once a track 2 is in. With track 1 typed first, its own "?" leaves TracksProcessed
            // false, so typing goes on to the "?" that closes track 2.
            for (std::size_t n = 1; n <= raw.size() && !vb::CBool(com::Get(record, "TracksProcessed")); ++n)
                com::Let(record, "TrackData", raw.substr(0, n));
        } else {
            com::Let(record, "TrackData", raw);
        }
        EXPECT_EQ(events, row.events);
        EXPECT_EQ(vb::CStr(com::Get(record, "Card")), row.card);
        EXPECT_EQ(vb::CStr(com::Get(record, "ExpiryDate")), row.expiry);
        EXPECT_EQ(vb::CBool(com::Get(record, "TracksProcessed")), row.processed);
        // The state changes even for incomplete or invalid text, so it must not be taken as a sign
        // that a card was read; TracksProcessed tells that.
        EXPECT_EQ(vb::CLng(com::Get(record, "CardReadState")), 1) << "every write marks a swipe";
        EXPECT_EQ(Operator().RemainingCount(), 0u) << "the box was shown";
        holder.Set(nullptr);
    }
}

TEST_F(clsTrackDataTest, TrackTwoGivesTheSchemeAndAnInvalidTrackKeepsTheFields) {
    WriteRootFile("C:\\Vx\\IINTable.txt", kTable);
    com::Let(record_, "TrackData", std::string(";5412345678901234=2701101?"));
    EXPECT_EQ(Text("CardScheme"), "MASTERCARD");
    // Track2Data is kept without its sentinels, while TrackData keeps the text exactly as it was
    // written.
    EXPECT_EQ(Text("Track2Data"), "5412345678901234=2701101");
    EXPECT_EQ(Text("TrackData"), ";5412345678901234=2701101?");
    Script({forms::step::Answer(forms::vbOK, "Invalid credit card track information")});
    // The invalid text replaces TrackData, but parsing stops before it reaches the card fields, so
    // those still describe the previous swipe.
    com::Let(record_, "TrackData", std::string("?"));
    EXPECT_EQ(Text("Card"), "5412345678901234");
    EXPECT_EQ(Text("ExpiryDate"), "2701");
    EXPECT_EQ(Text("Track2Data"), "5412345678901234=2701101");
    EXPECT_EQ(Text("TrackData"), "?");
}

TEST_F(clsTrackDataTest, SwipeWithoutTheTableShowsTheErrorAndRaisesNoEvent) {
    WriteRootFile("C:\\Vx\\other.txt", "");
    int events = 0;
    com::WithEvents holder;
    holder.On("Track2Read", [&events](auto) { ++events; });
    holder.Set(record_);
    // The same missing table that raises error 53 from a direct write of Card ends in a box here,
    // so the code that writes TrackData sees no error.
    Script({forms::step::Answer(forms::vbOK, "Error No : 53")});
    com::Let(record_, "TrackData", std::string(";4111111111111111=2512101?"));
    EXPECT_EQ(events, 0);
    EXPECT_EQ(Operator().RemainingCount(), 0u);
    // The record outlives this test body while the handler refers to the local `events`, so the
    // connection is cut first.
    holder.Set(nullptr);
}

TEST_F(clsTrackDataTest, PadValuesAreCopiedInOrderAndClearKeepsWhatThePadChose) {
    auto pad = vb::MakeObject<PadValues>();
    WriteRootFile("C:\\Vx\\other.txt", "");
    EXPECT_TRUE(vb::CBool(com::Call(record_, "LoadSignatureDeviceData", vb::Variant(vb::ObjectRef(pad)))))
        << "no table needed: the number is stored without its lookup";
    // Track2Data is read twice, the second time after CashBack, so a driver has to answer the same
    // value again when asked.
    EXPECT_EQ(pad->read, (std::vector<std::string>{"Card", "ExpiryDate", "Track2Data", "SignatureData", "CashBack",
                                                   "Track2Data", "CardType", "PIN", "CustomerName"}));
    const std::pair<const char*, const char*> copied[] = {
        {"Card", "5412345678901234"}, {"ExpiryDate", "2701"}, {"Track2Data", "5412345678901234=2701101"},
        {"Signature", "0,0 10,10"},   {"PIN", "1234"},        {"CustomerName", "ANN  LEE"}};
    for (const auto& [name, value] : copied) {
        SCOPED_TRACE(name);
        // The two blanks inside "ANN  LEE" come through unchanged: the name is copied without
        // tidying.
        EXPECT_EQ(Text(name), value);
    }
    EXPECT_EQ(vb::CDbl(com::Get(record_, "CashBack")), 12.5);
    EXPECT_EQ(vb::CLng(com::Get(record_, "CardType")), 1);

    // CVV and CardReadState do not come from the pad. They are set to values other than their
    // defaults so that the checks after Clear can tell kept from emptied.
    com::Let(record_, "CVV", std::string("123"));
    com::Let(record_, "CardReadState", std::int32_t{1});
    com::Call(record_, "Clear");
    for (const char* name : {"Card", "ExpiryDate", "Track2Data", "Signature", "PIN", "TrackData"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Text(name), "");
    }
    // Clear leaves the cash back, the customer name and the card type in place, so the next card
    // starts with them until they are written again.
    EXPECT_EQ(vb::CDbl(com::Get(record_, "CashBack")), 12.5);
    EXPECT_EQ(Text("CustomerName"), "ANN  LEE");
    EXPECT_EQ(vb::CLng(com::Get(record_, "CardType")), 1);
    EXPECT_EQ(Text("CVV"), "123");
    EXPECT_EQ(vb::CLng(com::Get(record_, "CardReadState")), 1);
}

TEST_F(clsTrackDataTest, OneReaderHandsEveryLineWithItsFieldsAndKeepsTheLastRead) {
    // The line ends are mixed on purpose, CR LF after the first and last lines and LF alone after
    // the second. A reader that split at CR LF only would find two lines here.
    WriteRootFile("C:\\Vx\\IINTable.txt", "4;4;x;2;2;VISA\r\n51;55\n6011\r\n");
    std::vector<std::vector<std::string>> lines;
    ReadCardRanges("C:\\Vx\\IINTable.txt", [&](const CardRangeLine& line) {
        lines.push_back(line.fields);
        // False asks for the next line and True ends the reading, the opposite of the callback
        // used with com::ForEach.
        return false;
    });
    ASSERT_EQ(lines.size(), 3u) << "a line ending in LF alone is a line";
    EXPECT_EQ(lines[0], (std::vector<std::string>{"4", "4", "x", "2", "2", "VISA"}));
    EXPECT_EQ(lines[1], (std::vector<std::string>{"51", "55"}));
    EXPECT_EQ(lines[2], (std::vector<std::string>{"6011"}));
    // The global keeps the last line as raw text without its line end, and it changes with every
    // line read.
    EXPECT_EQ(gstrIINLine, "6011");
    int visited = 0;
    ReadCardRanges("C:\\Vx\\IINTable.txt", [&](const CardRangeLine& line) {
        ++visited;
        // Scheme() is the last field of a line: "VISA" on the first does not match, "55" on the
        // second does. The third line is then never read, so gstrIINLine stays at "51;55".
        return line.Scheme() == "55";
    });
    EXPECT_EQ(visited, 2) << "the reader stops where the caller found its line";
    EXPECT_EQ(gstrIINLine, "51;55");
}

} // namespace
} // namespace vx::eft
