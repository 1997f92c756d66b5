// ReturnCodesTest.cpp - translate_rc: the name of every named code, the
// empty text for the others, and the brief operator texts of the
// configuration.
#include "utility/ReturnCodes.h"

#include "utility/testing/ConfigurationTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::utility {
namespace {

// Checks translate_rc from two sides: from a table of codes and names, and from a scan over plain
// numbers. EveryNamedCode builds the table, the first test sends each row through Translate, and
// the second counts how many codes from 0 to 99999 have a name, so a name added outside the table
// shows as a wrong count. Both tests carry the total 267, which has to change together with the
// table. The last test compiles a configuration, opens it and asks for brief texts, using the kept
// log lines to tell whether a key was looked up.
class ReturnCodesTest : public testing::ConfigurationTest {
protected:
    // Translates into a local buffer that starts as "unchanged", so an empty result proves the
    // call wrote a terminator; had it left the buffer alone, the comparison with "" would fail.
    // The EXPECT compares pointers: translate_rc must hand back the very buffer it was given.
    static std::string Translate(APIRET rc, int brief = 0) {
        char buffer[512] = "unchanged";
        EXPECT_EQ(translate_rc(rc, buffer, brief), buffer);
        return buffer;
    }
};

// A row of the expected table. The family list in EveryNamedCode reuses the type with another
// meaning: there the code is a base number and the name a prefix.
struct Named {
    APIRET code;
    std::string name;
};

// Every named code: the ones listed one by one, then the eight families of
// the common pattern and FT_COMMS with its codes 2 to 13.
std::vector<Named> EveryNamedCode() {
    // These 151 rows follow no pattern and are compared letter by letter, so a spelling such as
    // KERNEL_EXCH_INACCESSABLE is part of what is checked. The run that starts at 32001 leaves out
    // 32069, a code the tests below expect to have no name.
    std::vector<Named> rows = {
        {0, "FT_OK"},
        {911, "STATUS_COMPROMISED"},
        {15001, "KERNEL_SUBSYSTEM_FAILURE"},
        {15002, "KERNEL_INVALID_EXCH"},
        {15003, "KERNEL_NOT_EXCH_OWNER"},
        {15004, "KERNEL_NO_MSG_AVAILABLE"},
        {15005, "KERNEL_EXCH_INACCESSABLE"},
        {15006, "KERNEL_UNINITIALISED"},
        {20001, "RQSHELL_KERNEL_FAILURE"},
        {20002, "RQSHELL_INVALID_REQUESTID"},
        {20003, "RQSHELL_INVALID_SERVERID"},
        {20004, "RQSHELL_INVALID_CLIENTID"},
        {20005, "RQSHELL_INVALID_ROUTING"},
        {20006, "RQSHELL_LIST_END"},
        {20007, "RQSHELL_REQUEST_IS_ACTIVE"},
        {20008, "RQSHELL_SERVICE_ENDED"},
        {20009, "RQSHELL_RQBLK_TOO_LARGE"},
        {20010, "RQSHELL_NO_ACTIVE_PARTNERS"},
        {20011, "RQSHELL_SUBSYSTEM_FAILURE"},
        {20012, "RQSHELL_UNINITIALISED"},
        {20013, "RQSHELL_REQUESTID_MISMATCH"},
        {21001, "FT_VELOCITY_OVERRIDE"},
        {21002, "FT_MANUAL_OVERRIDE"},
        {21003, "FT_REFUND_OVERRIDE"},
        {21004, "FT_PREAUTHORISATION_OVERRIDE"},
        {21005, "FT_EMV_FALLBACK_OVERRIDE"},
        {25001, "AGENT_SUBSYSTEM_FAILURE"},
        {25002, "AGENT_SYNTAX_ERROR"},
        {25003, "AGENT_UNINITIALISED"},
        {25004, "AGENT_UNKNOWN_PARTNER"},
        {32001, "FT_ALREADY_REVERSED"},
        {32002, "FT_CALL"},
        {32003, "FT_CARD_BLOCKED"},
        {32004, "FT_CARD_UNREADABLE"},
        {32005, "FT_CARD_EXPIRED"},
        {32006, "FT_CARD_DISALLOWED"},
        {32007, "FT_CARD_JUST_USED"},
        {32008, "FT_CARD_TOO_NEW"},
        {32009, "FT_CHEQUES_DISHONOURED"},
        {32010, "FT_EXTERNAL_BREAK"},
        {32011, "FT_DECLINED"},
        {32012, "FT_FUNCTION_DISALLOWED"},
        {32013, "FT_HOLD_AND_CALL"},
        {32014, "FT_REMOTE_TERMINATION"},
        {32015, "FT_INSUFFICIENT_FUNDS"},
        {32016, "FT_IDENTIFICATION_REQUIRED"},
        {32017, "FT_INVALID_ACCOUNT"},
        {32018, "FT_INVALID_ACCOUNT_NUMBER"},
        {32019, "FT_INVALID_AMOUNT"},
        {32020, "FT_INVALID_ARGUMENT"},
        {32021, "FT_INVALID_AUTH_CODE"},
        {32022, "FT_INVALID_BANK_CODE"},
        {32023, "FT_INVALID_CARD"},
        {32024, "FT_INVALID_CARD_NUMBER"},
        {32025, "FT_INVALID_CHEQUE_NUMBER"},
        {32026, "FT_INVALID_DATE"},
        {32027, "FT_INVALID_EXPIRY_DATE"},
        {32028, "FT_INVALID_HANDLE"},
        {32029, "FT_INVALID_ITEM_CODE"},
        {32030, "FT_INVALID_NAME"},
        {32031, "FT_INVALID_ODOMETER"},
        {32032, "FT_INVALID_PERIOD"},
        {32033, "FT_INVALID_QUANTITY"},
        {32034, "FT_INVALID_SEQUENCE"},
        {32035, "FT_INVALID_TIMEOUT"},
        {32036, "FT_LIMIT_EXCEEDED"},
        {32037, "FT_NO_READER_PRESENT"},
        {32038, "FT_NOT_NOW"},
        {32039, "FT_ORIGINAL_CARD_UNAVAILABLE"},
        {32040, "FT_OVERFLOW_WARNING"},
        {32041, "FT_OVERRIDE_REJECTED"},
        {32042, "FT_OVERRIDE_REQUIRED"},
        {32043, "FT_PIN_RETRIES_EXCEEDED"},
        {32044, "FT_READER_BUSY"},
        {32045, "FT_READER_ERROR"},
        {32046, "FT_READER_TIMEOUT"},
        {32047, "FT_REPORTED_LOST"},
        {32048, "FT_REPORTED_STOLEN"},
        {32049, "FT_REPORTED_LOST_OR_STOLEN"},
        {32050, "FT_RETRY"},
        {32051, "FT_SUBSYSTEM_FAILURE"},
        {32052, "FT_TOO_MANY_ENTRIES"},
        {32053, "FT_UNINITIALISED"},
        {32054, "FT_UNSUPPORTED"},
        {32055, "FT_CARD_FAULT"},
        {32056, "FT_INVALID_PIN"},
        {32057, "FT_UNRECOGNISED_TOKEN"},
        {32058, "FT_DUPLICATE_TRANSACTION"},
        {32059, "FT_NO_MATCH_FOUND"},
        {32060, "FT_NOT_CONFIGURED"},
        {32061, "FT_UNDER_MINIMUM_LIMIT"},
        {32062, "FT_OVER_MAXIMUM_LIMIT"},
        {32063, "FT_HOST_TIMEOUT"},
        {32064, "FT_IGNORED"},
        {32065, "FT_UNIQUE_NUMBER_REQUIRED"},
        {32066, "FT_INVALID_IDENTIFICATION"},
        {32067, "FT_SUSPECTED_FRAUD"},
        {32068, "FT_DOCUMENT_PRINT_FAILED"},
        {32070, "FT_TERMINAL_LOCKED"},
        {32071, "FT_NO_STOCK"},
        {32072, "FT_SERVER_UNAVAILABLE"},
        {60001, "LOOKUP_SUBSYSTEM_FAILURE"},
        {60002, "LOOKUP_KEYWORD_EXCEEDED"},
        {60003, "LOOKUP_VALUE_EXCEEDED"},
        {60004, "LOOKUP_NOT_FOUND"},
        {60005, "LOOKUP_EOF"},
        {60006, "LOOKUP_UNBUFFERED"},
        {60007, "LOOKUP_SYNTAX_ERROR"},
        {60008, "LOOKUP_UNINITIALISED"},
        {60009, "LOOKUP_END_STRUCT"},
        {65001, "UTILITY_SUBSYSTEM_FAILURE"},
        {65002, "UTILITY_TIMEOUT"},
        {67001, "TOOLBOX_SUBSYSTEM_FAILURE"},
        {67002, "TOOLBOX_INVALID_FILE_NAME"},
        {67003, "TOOLBOX_INVALID_ARGUMENT"},
        {67004, "TOOLBOX_INVALID_HANDLE"},
        {67005, "TOOLBOX_UPDATE_FAILED"},
        {67006, "TOOLBOX_UNINITIALISED"},
        {70001, "DBASE_ACCESS_DENIED"},
        {70002, "DBASE_BAD_FILE_NAME"},
        {70003, "DBASE_BAD_HANDLE"},
        {70004, "DBASE_BAD_KEY_LENGTH"},
        {70005, "DBASE_BAD_KEY_NUMBER"},
        {70006, "DBASE_BAD_KEY_OFFSET"},
        {70007, "DBASE_BAD_KEY_TYPE"},
        {70008, "DBASE_BAD_POSITIONING"},
        {70009, "DBASE_BAD_RECORD_LENGTH"},
        {70010, "DBASE_DATA_TRUNCATED"},
        {70011, "DBASE_DIFFERENT_KEY"},
        {70012, "DBASE_DUPLICATE_KEY"},
        {70013, "DBASE_ENTRY_NOT_FOUND"},
        {70014, "DBASE_FILE_ALREADY_EXISTS"},
        {70015, "DBASE_FILE_LOCKED"},
        {70016, "DBASE_FILE_NOT_FOUND"},
        {70017, "DBASE_FILE_NOT_OPEN"},
        {70018, "DBASE_KEY_VALUE_ERROR"},
        {70019, "DBASE_NO_MORE_ENTRIES"},
        {70020, "DBASE_RECORD_LOCKED"},
        {70021, "DBASE_SUBSYSTEM_FAILURE"},
        {70022, "DBASE_TRANSACTION_ACTIVE"},
        {70023, "DBASE_TRANSACTION_ERROR"},
        {70024, "DBASE_UNINITIALISED"},
        {70025, "DBASE_OPERATION_NOT_ALLOWED"},
        {70026, "DBASE_OWNER_ALREADY_SET"},
        {70027, "DBASE_INVALID_OWNER"},
        {70028, "DBASE_IO_ERROR"},
        {70029, "DBASE_SERVICE_INACTIVE"},
        {75001, "SEQ_SUBSYSTEM_FAILURE"},
        {75002, "SEQ_NO_NUMBERS_ALLOCATED"},
        {75003, "SEQ_DATABASE_NOT_FOUND"},
        {75004, "SEQ_UNINITIALISED"},
    };
    // The position carries the number: the suffix at index k - 1 belongs to base + k, so TIMEOUT
    // at index 5 gives PORT_TIMEOUT the code 30006. Moving an entry would rename codes in the
    // eight families and in FT_COMMS at once.
    const char* suffixes[] = {"SUBSYSTEM_FAILURE",   "INVALID_ARGUMENT", "INVALID_REQUEST", "ALREADY_IN_USE",
                              "UNINITIALISED",       "TIMEOUT",          "CLOSED",          "FLOW_CONTROL_ACTIVE",
                              "NOT_OPEN",            "BYTE_NOT_FOUND",   "BUFFER_OVERFLOW", "INVALID_STATE",
                              "REMOTE_TERMINATION"};
    // The base numbers themselves have no name; base 30000 stands for the codes 30001 to 30013.
    const Named families[] = {{30000, "PORT"},    {31000, "BUFFERS"},     {35000, "PROTOCOL"}, {40000, "SECURITY"},
                              {45000, "COMPRESSION"}, {50000, "MESSAGE"}, {55000, "SESSION"},  {95000, "GATEWAY"}};
    for (const auto& family : families) {
        // With base 45000 and k = 8 this gives 45008, COMPRESSION_FLOW_CONTROL_ACTIVE. Eight
        // families of 13 codes add 104 rows.
        for (APIRET k = 1; k <= 13; ++k) rows.push_back({family.code + k, family.name + "_" + suffixes[k - 1]});
    }
    // Starts at 2 because 32071 + 1 is 32072, which the list above already names
    // FT_SERVER_UNAVAILABLE. So k = 2 gives 32073 and k = 13 gives 32084, 12 rows more, and 151 +
    // 104 + 12 makes 267.
    for (APIRET k = 2; k <= 13; ++k) rows.push_back({32071 + k, std::string("FT_COMMS_") + suffixes[k - 1]});
    return rows;
}

TEST_F(ReturnCodesTest, EveryNamedCodeGivesItsName) {
    const auto rows = EveryNamedCode();
    // Guards the table itself: the loop checks just the rows it is given, so a row dropped by
    // mistake would otherwise go unnoticed.
    EXPECT_EQ(rows.size(), 267u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Translate(row.code), row.name);
    }
}

// Closes the gap the table test leaves. The 267 table codes are distinct and give their names
// there, so finding exactly 267 named codes here means no other code in the range has one.
TEST_F(ReturnCodesTest, ExactlyTheNamedCodesHaveANameAndTheLongestFitsItsBuffer) {
    int named = 0;
    std::size_t longest = 0;
    // The range runs past the highest code of the table, 95013.
    for (APIRET rc = 0; rc < 100000; ++rc) {
        const std::string name = Translate(rc);
        if (name.empty()) continue;
        ++named;
        longest = std::max(longest, name.size());
    }
    EXPECT_EQ(named, 267);
    // A caller therefore needs 32 bytes for the longest name with its terminator: 11 for
    // COMPRESSION, 1 for the underscore, 19 for FLOW_CONTROL_ACTIVE, and the final zero.
    EXPECT_EQ(longest, 31u);
    EXPECT_EQ(Translate(45008), "COMPRESSION_FLOW_CONTROL_ACTIVE");
    // The constants carry the same numbers.
    EXPECT_EQ(PORT_TIMEOUT, 30006u);
    // Both constants are the thirteenth of their family, 32071 + 13 and 95000 + 13, so a number
    // slipped in or left out earlier in a consecutive run would show here.
    EXPECT_EQ(FT_COMMS_REMOTE_TERMINATION, 32084u);
    EXPECT_EQ(GATEWAY_REMOTE_TERMINATION, 95013u);
    struct Row {
        APIRET code;
        const char* name;
    };
    // Chosen for the edges: 32072 and 32073 lie on either side of the start of FT_COMMS, 32069 is
    // the gap in the FT run, 100000 is the first code past the scan, and 0xFFFFFFFF is the largest
    // 32-bit value.
    for (const Row& row : {Row{32072, "FT_SERVER_UNAVAILABLE"}, Row{15005, "KERNEL_EXCH_INACCESSABLE"},
                           Row{30006, "PORT_TIMEOUT"}, Row{60003, "LOOKUP_VALUE_EXCEEDED"},
                           Row{32073, "FT_COMMS_INVALID_ARGUMENT"}, Row{32069, ""}, Row{100000, ""},
                           Row{0xFFFFFFFFu, ""}}) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Translate(row.code), row.name);
    }
}

// In brief mode the code is turned into its name, and the name becomes the last part of the key,
// as in rc_translation.brief.FT_DECLINED. The three calls cover a key that is present, a key that
// is absent and a code without a name.
TEST_F(ReturnCodesTest, BriefTextComesFromTheConfiguration) {
    // The value refers to the entry dot between \[ and \], and the lookup puts that entry's value
    // in its place, hence the full stop in the expected text.
    Compile("rc_translation.brief.FT_DECLINED string = Declined by the bank\\[dot\\]\n"
            "dot string = .\n");
    ASSERT_EQ(Open(), NO_ERROR);
    // Drops what opening may have logged, so that the empty log checked below speaks for the
    // translation alone.
    ForgetReports();
    EXPECT_EQ(Translate(32011, 1), "Declined by the bank.");
    EXPECT_TRUE(KeptLogLines().empty());

    // Without a configured text the answer is empty and does not fall back to the name FT_CALL;
    // the one log line names the key that was tried.
    EXPECT_EQ(Translate(32002, 1), "");
    ASSERT_EQ(KeptLogLines().size(), 1u);
    EXPECT_EQ(KeptLogLines()[0].text, "could not find lookup string field rc_translation.brief.FT_CALL, default is empty");

    // The line kept for FT_CALL has to go first, or the last check would find it.
    ForgetReports();
    EXPECT_EQ(Translate(32069, 1), "") << "no name, no key looked up";
    EXPECT_TRUE(KeptLogLines().empty());
}

} // namespace
} // namespace vx::utility
