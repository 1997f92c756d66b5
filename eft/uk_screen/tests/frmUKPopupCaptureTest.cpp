// frmUKPopupCaptureTest.cpp - the UK popup's keyboard-reader capture on its
// two buttons, typed by the operator into the focused button, and the
// card-number box's scheme lookup in "IINTable.txt" and in the comms
// library's card ranges.
#include "eft/uk_screen/tests/UKPopupTest.h"

#include "eft/data/modSessionStartup.h"
#include "platform/com/LateBinding.h"
#include "platform/com/MemberTable.h"

namespace vx::eft::testing {
namespace {

using com::ArgType;
using com::ByRef;

// The comms library's card range, as the account hands it out.
class FakeIINRecord : public com::Dispatchable<FakeIINRecord> {
public:
    // FakeAccount compares the bounds as text, which orders them like numbers only while bounds
    // and prefix have the same number of digits. An empty scheme makes a range without a name.
    std::string low, high, scheme;
    static const com::MemberTable& Members() {
        static const com::MemberTable table = com::MemberTableBuilder<FakeIINRecord>("IIN")
                                                  .Property("LowRange", &FakeIINRecord::low)
                                                  .Property("HighRange", &FakeIINRecord::high)
                                                  .Property("SchemeName", &FakeIINRecord::scheme)
                                                  .Build();
        return table;
    }
};

// A merchant account of the comms library: FindIINRecord makes the first
// range whose six-digit bounds hold the card's first six digits IINRecord.
class FakeAccount : public com::Dispatchable<FakeAccount> {
public:
    // Searched in order, so where two ranges overlap the earlier one wins.
    std::vector<vb::Ref<FakeIINRecord>> ranges;
    vb::ObjectRef found;
    // Each card number as it was passed in, in call order, so a test can tell how often a search
    // ran and with how many characters.
    std::vector<std::string> searched;
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<FakeAccount>("Account")
                .Method("FindIINRecord", {ByRef(ArgType::String, "CardNumber")},
                        [](FakeAccount& a, auto args) {
                            const std::string card = vb::CStr(args[0]);
                            a.searched.push_back(card);
                            // Cleared before the search, so that a miss leaves IINRecord empty
                            // instead of showing the hit of an earlier call.
                            a.found = nullptr;
                            for (const auto& r : a.ranges) {
                                // Both bounds are inclusive: "492950" lies between "492900" and
                                // "492999". A card of fewer than six characters is compared whole.
                                const std::string prefix = card.substr(0, 6);
                                if (prefix >= r->low && prefix <= r->high) {
                                    a.found = vb::ObjectRef(r);
                                    break;
                                }
                            }
                            // The answer is 0 for a hit and a miss alike; only IINRecord tells
                            // them apart.
                            return vb::Variant(std::int16_t{0});
                        })
                .Get("IINRecord", {}, [](FakeAccount& a, auto) { return vb::Variant(a.found); })
                .Build();
        return table;
    }
};

// These tests put the window into a state by hand and then type or set text, so no entry such as
// Automatic runs and nothing waits for a transaction.
class frmUKPopupCaptureTest : public UKPopupTest {
protected:
    // The window shown in `state` with both buttons usable, no track begun.
    void Enter(enmState state) {
        ShowPopup();
        // State, read progress and raw text are set after ShowPopup, so the test's values stand
        // whatever showing the window does to them.
        m_State = state;
        gCardReadState = NotStarted;
        Popup().txtRaw.Text("");
        // A track accepted through OK disables both buttons, so a test that loops over rows needs
        // them usable again.
        for (forms::CommandButton* b : {&Popup().cmdok, &Popup().cmdCancel}) {
            b->Visible(true);
            b->Enabled(true);
        }
    }
    // The manual-entry boxes shown, the issue box set apart from what the
    // lookup sets (disabled, 4 long) and the start box disabled.
    void EnterManual(std::int32_t mode) {
        Enter(Manual);
        // The mode decides where the card-number box looks: cActivateSelvaneFile reads the range
        // file, the socket and Kittock modes ask the account.
        gLocalSettings.gintProgramActivateValue = mode;
        Popup().Enable_All_TextBoxes();
        for (forms::TextBox* box : {&Popup().txtPAN, &Popup().txtIssue, &Popup().txtStart}) box->Visible(true);
        PrepareBoxes();
    }
    // The values are the opposite of what a lookup leaves behind (length 2, start box enabled), so
    // a changed box proves that a lookup ran. Call it again after any text change whose effect
    // should not count.
    void PrepareBoxes() {
        Popup().txtIssue.Enabled(false);
        Popup().txtIssue.MaxLength(4);
        Popup().txtStart.Enabled(false);
    }
    // Fields are separated by semicolons: the first two are the bounds and the ninth is the scheme
    // name.
    void WriteRanges(const std::string& text) { WriteFile("C:\\Vx\\IINTable.txt", text); }
    std::string Scheme() { return Popup().lblinfo[5].Caption(); }
};

// The raw text ends in one character more than the keys, after the end sentinel: 9 for the first
// row, 3 for the second. The same full text must reach both the record data and the global track.
TEST_F(frmUKPopupCaptureTest, TrackKeyedOnOkIsTheCardOfTheSale) {
    struct Row {
        const char* id;
        const char* keys;
        const char* raw;
    };
    const Row rows[] = {
        {"card 4929", ";4929=2512?", ";4929=2512?9"},
        {"card 123", ";123=45?", ";123=45?3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The first row leaves these set, so without the reset the second row would pass on old
        // values.
        gstrTrackData.clear();
        gblnCardSwiped = false;
        Popup().mblnSwiped = false;
        Enter(Swipe);
        TypeInto(Popup().cmdok, row.keys);
        EXPECT_EQ(Popup().txtRaw.Text(), row.raw);
        EXPECT_EQ(gCardReadState, DataRead);
        EXPECT_FALSE(Popup().cmdok.Enabled());
        EXPECT_FALSE(Popup().cmdCancel.Enabled());
        EXPECT_TRUE(gblnCardSwiped);
        EXPECT_TRUE(Popup().mblnSwiped);
        EXPECT_EQ(mstroutRecordData, row.raw);
        EXPECT_EQ(gstrTrackData, row.raw);
    }
}

// The same keys as on OK complete the read, but the card is not taken over: the buttons stay
// usable and the swipe flags stay false. "EARLIER" is there to show that the global track is not
// overwritten.
TEST_F(frmUKPopupCaptureTest, TrackKeyedOnCancelIsOnlyCollected) {
    gstrTrackData = "EARLIER";
    Enter(Swipe);
    TypeInto(Popup().cmdCancel, ";4929=2512?");
    EXPECT_EQ(Popup().txtRaw.Text(), ";4929=2512?9");
    EXPECT_EQ(gCardReadState, DataRead);
    EXPECT_TRUE(Popup().cmdok.Enabled());
    EXPECT_TRUE(Popup().cmdCancel.Enabled());
    EXPECT_FALSE(gblnCardSwiped);
    EXPECT_FALSE(Popup().mblnSwiped);
    EXPECT_EQ(mstroutRecordData, "");
    EXPECT_EQ(gstrTrackData, "EARLIER");

    // A start sentinel begins the track again, also after a complete one.
    TypeInto(Popup().cmdCancel, ";5");
    // The new sentinel replaces ";4929=2512?9" instead of being added to it, and the state falls
    // back from DataRead.
    EXPECT_EQ(Popup().txtRaw.Text(), ";5");
    EXPECT_EQ(gCardReadState, HadStartSentinel);
}

// Each row breaks one condition of the capture: a start sentinel, the Swipe state, or the keyboard
// reader.
TEST_F(frmUKPopupCaptureTest, KeysOutsideATrackOrTheSwipeAreIgnored) {
    struct Row {
        const char* id;
        enmState state;
        enmMSRTypes reader;
        const char* keys;
    };
    const Row rows[] = {
        {"no start sentinel yet", Swipe, KeyboardPassThrough, "4929=2512?"},
        {"manual entry", Manual, KeyboardPassThrough, ";4929=2512?"},
        {"serial reader", Swipe, Serial, ";4929=2512?"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gintMSRType = row.reader;
        Enter(row.state);
        // Enter empties the box, so a known text is put in to show that ignored keys neither add
        // to it nor clear it.
        Popup().txtRaw.Text("before");
        TypeInto(Popup().cmdok, row.keys);
        EXPECT_EQ(Popup().txtRaw.Text(), "before");
        EXPECT_EQ(gCardReadState, NotStarted);
        EXPECT_TRUE(Popup().cmdok.Enabled());
        EXPECT_FALSE(gblnCardSwiped);
    }
}

TEST_F(frmUKPopupCaptureTest, CardNumberShowsTheSchemeOfItsRange) {
    WriteRanges("300000;305999;14;;;;;;DINERS\r\n492900;492999;;;;;;;VISA\r\n");
    struct Row {
        const char* id;
        const char* number;
        const char* scheme;
        bool issueEnabled;   // a number of no range opens the issue box
    };
    // The whole number is compared with the bounds as text. "4929501" sorts between "492900" and
    // "492999", while "4929991" sorts after "492999" because it is the same text with a digit
    // more.
    const Row rows[] = {
        {"inside the range", "4929501", "VISA", false},
        {"first line", "3040001", "DINERS", false},
        {"the lower bound itself", "492900", "VISA", false},
        {"upper bound and a digit more", "4929991", "Unknown", true},
        {"above the range", "4930001", "Unknown", true},
    };
    EnterManual(cActivateSelvaneFile);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Popup().txtPAN.Text("");
        // Must follow the emptying, which is a text change too, and precede the new number;
        // otherwise the boxes could still show the previous row's lookup.
        PrepareBoxes();
        Popup().txtPAN.Text(row.number);
        EXPECT_EQ(Scheme(), row.scheme);
        // The length drops from 4 to 2 whether or not a range matches; only the enabling of the
        // issue box depends on the match.
        EXPECT_EQ(Popup().txtIssue.MaxLength(), 2);
        EXPECT_EQ(Popup().txtIssue.Enabled(), row.issueEnabled);
        EXPECT_TRUE(Popup().txtStart.Enabled());
    }
    EXPECT_EQ(Popup().mstrIINFile, "C:\\Vx\\IINTable.txt");
}

TEST_F(frmUKPopupCaptureTest, TypedNumberLooksUpAtEveryCharacterFromTheSixth) {
    WriteRanges("492900;492999;;;;;;;VISA\r\n");
    EnterManual(cActivateSelvaneFile);
    // Five characters already open both boxes and shorten the issue number, although no scheme is
    // shown yet.
    TypeInto(Popup().txtPAN, "49291");
    EXPECT_EQ(Scheme(), "") << "fewer than six characters show no scheme";
    EXPECT_TRUE(Popup().txtIssue.Enabled());
    EXPECT_TRUE(Popup().txtIssue.Visible());
    EXPECT_EQ(Popup().txtIssue.MaxLength(), 2);
    EXPECT_TRUE(Popup().txtStart.Enabled());
    EXPECT_TRUE(Popup().txtStart.Visible());
    Popup().txtPAN.Text("");
    TypeInto(Popup().txtPAN, "493010");
    EXPECT_EQ(Scheme(), "Unknown") << "493010 lies above the range";
    TypeInto(Popup().txtPAN, "1");
    EXPECT_EQ(Popup().txtPAN.Text(), "4930101");
    EXPECT_EQ(Scheme(), "Unknown");

    // The file is read afresh at each change.
    WriteRanges("492900;492999;;;;;;;VISA\n493000;493099;;;;;;;FIRST\n493010;493019;;;;;;;SECOND\n");
    // The number is now 49301012, which lies in both new ranges, 493000 to 493099 and 493010 to
    // 493019. Seeing FIRST also proves that the eighth character started a new lookup.
    TypeInto(Popup().txtPAN, "2");
    EXPECT_EQ(Scheme(), "FIRST") << "lines ending in LF alone are read too, the first match wins";
}

// WriteRanges is not called here. A file without a matching range would also read "Unknown" but
// would enable the start box, so that box tells the two cases apart.
TEST_F(frmUKPopupCaptureTest, NoRangeFileLeavesTheSchemeUnknownSilently) {
    EnterManual(cActivateSelvaneFile);
    Popup().txtPAN.Text("4929501");
    EXPECT_EQ(Scheme(), "Unknown");
    EXPECT_TRUE(Prompts().empty());
    EXPECT_FALSE(Popup().txtStart.Enabled()) << "a failed read changes no box";
}

TEST_F(frmUKPopupCaptureTest, TrackTypedIntoTheBoxOnlyFixesCustomerPresent) {
    WriteRanges("492900;492999;;;;;;;VISA\r\n");
    EnterManual(cActivateSelvaneFile);
    Popup().optCustomer[1].Value(true);
    Popup().lblinfo[5].Caption("before");
    // Set before the text, because the change of text is what starts the lookup. The number lies
    // in the VISA range, so the caption would not stay "before" if the lookup ran.
    Popup().mblnTrackTyped = true;
    Popup().txtPAN.Text("4929501");
    EXPECT_TRUE(Popup().optCustomer[0].Value());
    EXPECT_FALSE(Popup().optCustomer[1].Enabled());
    EXPECT_EQ(Scheme(), "before");
}

TEST_F(frmUKPopupCaptureTest, CommsLibraryModesLookUpTheAccountsRangesAtSixCharacters) {
    // The file holds the same range under another name, so a lookup that went to the file instead
    // of the account would show FROMFILE.
    WriteRanges("492900;492999;;;;;;;FROMFILE\r\n");
    auto account = vb::MakeObject<FakeAccount>();
    auto visa = vb::MakeObject<FakeIINRecord>();
    visa->low = "492900";
    visa->high = "492999";
    visa->scheme = "VISA";
    auto unnamed = vb::MakeObject<FakeIINRecord>();
    unnamed->low = "300000";
    unnamed->high = "305999";
    account->ranges = {visa, unnamed};
    for (std::int32_t mode : {cActivateSelvaneSocket, cActivateSelvaneKittock}) {
        SCOPED_TRACE(mode);
        // The account serves both modes, so the searches of the first are dropped before the
        // second is checked.
        account->searched.clear();
        EnterManual(mode);
        Popup().mobjAccount = vb::ObjectRef(account);
        Popup().txtPAN.Text("");
        // Seven characters are typed but one search is recorded; the seventh starts none and the
        // scheme stays as it was.
        TypeInto(Popup().txtPAN, "4929501");
        EXPECT_EQ(account->searched, std::vector<std::string>{"492950"}) << "the sixth character only";
        EXPECT_EQ(Scheme(), "VISA");
        EXPECT_TRUE(Popup().txtStart.Enabled());

        // A range without a name reads "Unknown"; no range leaves it so.
        Popup().txtPAN.Text("30400");
        PrepareBoxes();
        Popup().txtPAN.Text("304000");
        EXPECT_EQ(Scheme(), "Unknown");
        EXPECT_TRUE(Popup().txtStart.Enabled()) << "the number lies in a range";
        Popup().txtPAN.Text("55000");
        PrepareBoxes();
        Popup().txtPAN.Text("550000");
        EXPECT_EQ(Scheme(), "Unknown");
        // Both cases read "Unknown", so the start box is the only sign of whether a range was
        // found.
        EXPECT_FALSE(Popup().txtStart.Enabled());

        // Until the comms library's session exists the account is empty:
        // every step is passed over, silently.
        Popup().mobjAccount = nullptr;
        Popup().txtPAN.Text("49290");
        PrepareBoxes();
        // With the account present this number gave VISA earlier in the loop.
        Popup().txtPAN.Text("492950");
        EXPECT_EQ(Scheme(), "Unknown");
        EXPECT_FALSE(Popup().txtStart.Enabled());
        EXPECT_TRUE(Prompts().empty());
    }
}

} // namespace
} // namespace vx::eft::testing
