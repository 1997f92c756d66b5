// CardReaderTest.cpp - the card-reader exports called directly against the
// stand-in library: binding per thread, the refused tags, the records'
// offsets and the copy-outs.
#include "ftbroker/tests/ReaderTest.h"

#include <cstring>
#include <string>
#include <vector>

namespace vx::ftbroker::testing {
namespace {

class CardReaderTest : public ReaderTest {
protected:
    // Takes the calling thread's entry and returns its index, under which ReaderModule and
    // InstanceTable find that thread's library and tag. It uses EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    ULONG Entry() {
        ULONG index = 0;
        EXPECT_EQ(allocate_instance(&index), 0u);
        return index;
    }
};

TEST_F(CardReaderTest, AttachBindsTheConfiguredLibraryOncePerThread) {
    AttachReader();
    const ULONG index = Entry();
    Script("handle 77\n");
    ULONG handle = 0;
    ASSERT_EQ(ftreader_attach(&handle, "reader"), 0u) << ErrSoFar();
    EXPECT_EQ(handle, 77u);
    const HMODULE module = ReaderModule(index);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(ftreader_beep(77), 0u) << ErrSoFar();
    // The same module as after the attach: a later export uses the library already bound.
    EXPECT_EQ(ReaderModule(index), module);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ftreader_attach reader", "ftreader_beep 77"}));

    // Another thread has its own tag: empty, which names no library here.
    CallingThread other;
    // Written on the other thread, but read here only after Result has waited for that call to
    // finish.
    ULONG otherIndex = 0;
    EXPECT_EQ(Result(other.Run([&] { return allocate_instance(&otherIndex); })), 0u);
    EXPECT_EQ(Result(other.Run([] { return ftreader_beep(1); })), 32051u);
    EXPECT_TRUE(Logged("load_reader failed (ftreader_beep)")) << ErrSoFar();
    EXPECT_EQ(ReaderModule(otherIndex), nullptr);
    EXPECT_EQ(Result(other.Run([] {
                  ULONG h = 0;
                  return ftreader_attach(&h, "reader");
              })),
              0u);
    EXPECT_NE(ReaderModule(otherIndex), nullptr);
    // The attach and beep of this thread and the attach of the other; the beep that failed to load
    // a library left no record.
    EXPECT_EQ(Calls().size(), 3u);
    // Ends the thread here, its exit procedures included, while the proxy is still attached.
    other.End();
}

TEST_F(CardReaderTest, AThreadThatNeverAttachedUsesTheLibraryOfTheEmptyTag) {
    AttachReader(".reader_dll_id string length 20 = cardreader\n");
    Entry();
    EXPECT_EQ(ftreader_erase(4), 0u) << ErrSoFar();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ftreader_erase 4"}));
}

TEST_F(CardReaderTest, TagsThatNameNoPlainLibraryLoadNothing) {
    AttachReader();
    const ULONG index = Entry();
    const std::string longTag(100, 't');
    // The configuration holds the names as the rows mean them.
    EXPECT_STREQ(lookup_tagged_get_string("dotted", "reader_dll_id"), "..cardreader");
    EXPECT_STREQ(lookup_tagged_get_string("slashed", "reader_dll_id"), "x/cardreader");
    EXPECT_STREQ(lookup_tagged_get_string("backslashed", "reader_dll_id"), "x\\cardreader");
    for (const char* tag : {"unknown", "dotted", "slashed", "backslashed", longTag.c_str()}) {
        SCOPED_TRACE(tag);
        // A marker: a refused attach must leave the caller's handle as it was.
        ULONG handle = 5;
        EXPECT_EQ(ftreader_attach(&handle, tag), 32051u);
        EXPECT_EQ(handle, 5u);
        EXPECT_TRUE(Logged("load_reader failed (ftreader_attach)")) << ErrSoFar();
        EXPECT_EQ(ReaderModule(index), nullptr);
    }
    EXPECT_TRUE(Calls().empty());
    // The refused tags were not taken: the thread's tag is still empty.
    ULONG count = 0;
    EXPECT_STREQ(InstanceTable(&count)[index].reader_tag, "");
}

TEST_F(CardReaderTest, AMissingLibraryFailsEveryExportWithSubsystemFailure) {
    AttachReader();
    Entry();
    ULONG handle = 0;
    EXPECT_EQ(ftreader_attach(&handle, "nolib"), 32051u);
    // Only the log of the second export counts. It has to try the load again by itself, not just
    // return the failure of the attach.
    const std::size_t before = ErrSoFar().size();
    EXPECT_EQ(ftreader_beep(1), 32051u);
    const std::string log = ErrSoFar().substr(before);
    ASSERT_NE(log.find("DosLoadModule failed"), std::string::npos) << log;
    // The cause is logged first, then the export that failed because of it.
    EXPECT_LT(log.find("DosLoadModule failed"), log.find("load_reader failed (ftreader_beep)")) << log;
}

TEST_F(CardReaderTest, ArgumentsReachTheLibraryAsEachExportPassesThem) {
    AttachReader();
    Entry();
    ULONG handle = 0;
    ASSERT_EQ(ftreader_attach(&handle, "reader"), 0u) << ErrSoFar();
    // The buffers are static so that the table's lambdas, which capture nothing, can use them.
    static const unsigned char kText[] = "HELLO";
    static char serial[3][5];
    // Each item has room for 4 characters and the terminator, so the ten characters ABCDEFGHIJ
    // come back as ABCD.
    static char keyText[12];
    static ULONG length, selection;
    // One export call with the line the library must record for it; check then looks at the
    // outputs in the static buffers.
    struct Row {
        const char* id;
        std::string script;
        std::function<APIRET()> call;
        std::string recorded;
        std::function<void()> check;
    };
    // The recorded line shows which arguments are passed on: print is given the size 99, but only
    // the handle and the text appear. In the serial scripts the first number is the item and the
    // third tells whether it is present.
    const std::vector<Row> rows = {
        {"print", "", [] { return ftreader_print(5, kText, 99); }, "ftreader_print 5 HELLO", [] {}},
        {"parm-tables", "", [] { return ftreader_load_parm_tables(6, kText, 99); }, "ftreader_load_parm_tables 6 HELLO",
         [] {}},
        {"encryption-key", "", [] { return ftreader_load_encryption_key(1, kText, 3, nullptr, 4); },
         "ftreader_load_encryption_key 1 HELLO 3", [] {}},
        {"serial-item-1-only", "serial 1 2 1 AB\nserial 2 2 0 ZZ\n",
         [] { return ftreader_query_serial_number(1, serial[0], serial[1], serial[2]); },
         "ftreader_query_serial_number 1",
         [] {
             // Item 1 belongs in the second output and item 2 in the first. Item 2 is scripted
             // with 0 as its third number, so its ZZ must not appear.
             EXPECT_STREQ(serial[0], "");
             EXPECT_STREQ(serial[1], "AB");
             EXPECT_STREQ(serial[2], "");
         }},
        {"serial-item-of-10", "serial 2 10 1 ABCDEFGHIJ\n",
         [] { return ftreader_query_serial_number(1, serial[0], serial[1], serial[2]); },
         "ftreader_query_serial_number 1", [] { EXPECT_STREQ(serial[0], "ABCD"); }},
        {"nineteen-digits", "selection 3\n",
         [] { return ftreader_account_selection(1, "1234567890123456789", 19, &selection); },
         "ftreader_account_selection 1 123456789012345", [] { EXPECT_EQ(selection, 3u); }},
        {"keypad-string", "key 12\n", [] { return ftreader_keypad_string(1, 2, keyText, 0, &length); },
         "ftreader_key 1 2",
         [] {
             EXPECT_STREQ(keyText, "12");
             // The length is 1 although the key code 12 makes a text of two characters.
             EXPECT_EQ(length, 1u);
         }},
        {"scroll-menu", "", [] { return ftreader_scroll_menu(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13); },
         "ftreader_scroll_menu 1 2 3 4 5 6 7 8 9 10 11 12 13", [] {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Leaves no terminator in the buffers, so an output reads as empty only if the export
        // really wrote it.
        std::memset(serial, 'x', sizeof serial);
        Script(row.script);
        ForgetCalls();
        EXPECT_EQ(row.call(), 0u) << ErrSoFar();
        EXPECT_EQ(Calls(), (std::vector<std::string>{row.recorded}));
        row.check();
    }
}

TEST_F(CardReaderTest, AFailingLibraryCallCopiesNothingOut) {
    AttachReader();
    Entry();
    ULONG handle = 0;
    ASSERT_EQ(ftreader_attach(&handle, "reader"), 0u) << ErrSoFar();
    // The library fails with 9 and yet has a terminal text to give, so the marker below proves
    // that the text was held back.
    Script("ftreader_term_id 9\nterminal 0 ABCD\n");
    char out[14][600];
    std::memset(out, 's', sizeof out);
    EXPECT_EQ(ftreader_term_id(1, out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8], out[9],
                               out[10], out[11], out[12], out[13]),
              9u);
    // The log names this call ftreader_terminal_id, while the script and the recorded calls use
    // ftreader_term_id.
    EXPECT_TRUE(Logged("ftreader_terminal_id failed")) << ErrSoFar();
    EXPECT_EQ(out[0][0], 's');
    Script("ftreader_key 8\n");
    char text[12] = "stale";
    ULONG length = 5;
    EXPECT_EQ(ftreader_keypad_string(1, 2, text, 0, &length), 8u);
    // ftreader_keypad_string is carried out by the library's ftreader_key, so the failure is
    // scripted and logged under that name.
    EXPECT_TRUE(Logged("ftreader_key failed")) << ErrSoFar();
    EXPECT_STREQ(text, "stale");
    EXPECT_EQ(length, 5u);
}

// Each record's slots filled to the brim: every output gets its own slot's
// text and nothing of the next.
TEST_F(CardReaderTest, RecordTextsAreCopiedFromTheirOffsetsWithinTheirSlots) {
    AttachReader();
    Entry();
    ULONG handle = 0;
    ASSERT_EQ(ftreader_attach(&handle, "reader"), 0u) << ErrSoFar();
    using namespace reader;
    // Writes one script line per slot, with a text that leaves room only for the terminator. The
    // letter comes from the offset: 27 % 26 = 1 gives 'B'. Text taken from the wrong place thus
    // shows as another letter or another length.
    const auto fill = [](const char* kind, const Slot* slots, std::size_t count, std::string& script) {
        for (std::size_t i = 0; i < count; ++i) {
            script += std::string(kind) + " " + std::to_string(slots[i].offset) + " " +
                      std::string(slots[i].room - 1, static_cast<char>('A' + (slots[i].offset % 26))) + "\n";
        }
    };
    std::string script = "status 4\n";
    fill("card", kCardTexts, std::size(kCardTexts), script);
    fill("terminal", kTerminalTexts, std::size(kTerminalTexts), script);
    fill("completion", kCompletionResultTexts, std::size(kCompletionResultTexts), script);
    Script(script);
    // Enough for the export with the most outputs, ftreader_emv_transaction with 21.
    static char o[21][600];
    // Repeats the rule of fill, so both have to change together.
    const auto expected = [](std::size_t offset, std::size_t room) {
        return std::string(room - 1, static_cast<char>('A' + (offset % 26)));
    };
    // Wipes the texts of the previous export, which could otherwise pass for the results of the
    // next.
    const auto reset = [] { std::memset(o, '#', sizeof o); };

    reset();
    ULONG status = 0;
    ASSERT_EQ(ftreader_arm(1, 2, 3, 4, 5, 6, 7, 8, &status, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8],
                           o[9], o[10], o[11], o[12], o[13], o[14], o[15], o[16], o[17], o[18]),
              0u)
        << ErrSoFar();
    EXPECT_EQ(status, 4u);
    // The outputs follow the order of kArmOffsets, not that of the slot table, so CardRoom looks
    // up the room for each offset.
    for (std::size_t i = 0; i < std::size(kArmOffsets); ++i) {
        SCOPED_TRACE("arm " + std::to_string(kArmOffsets[i]));
        EXPECT_EQ(std::string(o[i]), expected(kArmOffsets[i], CardRoom(kArmOffsets[i])));
    }
    // The sixth argument, 6, does not appear in the recorded call.
    EXPECT_EQ(Calls().back(), "ftreader_arm 1 2 3 4 5 7 8");

    reset();
    ASSERT_EQ(ftreader_term_id(1, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9], o[10], o[11], o[12],
                               o[13]),
              0u);
    // Here the outputs come in the order of the slot table itself, so offset and room are read
    // from the same row.
    for (std::size_t i = 0; i < std::size(kTerminalTexts); ++i) {
        SCOPED_TRACE("terminal " + std::to_string(kTerminalTexts[i].offset));
        EXPECT_EQ(std::string(o[i]), expected(kTerminalTexts[i].offset, kTerminalTexts[i].room));
    }

    reset();
    ASSERT_EQ(ftreader_emv_completion(1, "AB", "C", "DE", "F", "G", "H", o[0], o[1], o[2], o[3], o[4], o[5], o[6],
                                      o[7], o[8], o[9], o[10], o[11], o[12], o[13], o[14], o[15], o[16], o[17],
                                      o[18], o[19]),
              0u);
    for (std::size_t i = 0; i < std::size(kCompletionResultTexts); ++i) {
        SCOPED_TRACE("completion " + std::to_string(kCompletionResultTexts[i].offset));
        EXPECT_EQ(std::string(o[i]), expected(kCompletionResultTexts[i].offset, kCompletionResultTexts[i].room));
    }
    EXPECT_EQ(Calls().back(), "ftreader_emv_completion 1 AB,C,DE,F,G,H,");

    reset();
    const char* t = "T";
    ASSERT_EQ(ftreader_emv_transaction(1, 2, 3, 4, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, "Z",
                                       27, 0x1C, 0x1D, 30, "EF", o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8],
                                       o[9], o[10], o[11], o[12], o[13], o[14], o[15], o[16], o[17], o[18], o[19],
                                       o[20]),
              0u);
    // Reads the same card record as the arm call, but picks its outputs through its own list of
    // offsets.
    for (std::size_t i = 0; i < std::size(kEmvOffsets); ++i) {
        SCOPED_TRACE("emv " + std::to_string(kEmvOffsets[i]));
        EXPECT_EQ(std::string(o[i]), expected(kEmvOffsets[i], CardRoom(kEmvOffsets[i])));
    }
    // The arguments 0x1C and 0x1D are recorded in decimal as 28 and 29; the numbers 2, 3 and 4
    // after the handle do not appear.
    EXPECT_EQ(Calls().back(),
              "ftreader_emv_transaction 1 T,T,T,T,T,T,T,T,T,T,T,T,T,T,T,T,T,T,T,T,T,Z, 27 28 29 30 EF");

    // A text longer than its slot is refused before the library is called.
    const std::size_t calls = Calls().size();
    // The first text has six characters where the call above passed two; the unchanged count of
    // calls shows that the refusal comes from the export itself.
    EXPECT_EQ(ftreader_emv_completion(1, "ABCDEF", "C", "DE", "F", "G", "H", o[0], o[1], o[2], o[3], o[4], o[5], o[6],
                                      o[7], o[8], o[9], o[10], o[11], o[12], o[13], o[14], o[15], o[16], o[17],
                                      o[18], o[19]),
              32020u);
    EXPECT_EQ(Calls().size(), calls);
}

} // namespace
} // namespace vx::ftbroker::testing
