// clsSADrovanExchTest.cpp - the South-African exchange through its dispatch
// interface: its state and amounts, the card-range lookup over
// "IINTable.txt", and the agent steps and receipts against the simulated
// payment agent over its socket, with the agent proxy bound from the build's
// library folder and the register's printers of a running host.
#include <gtest/gtest.h>

#include "host/HostPrinter.h"
#include "host/Session.h"
#include "eft/south_africa/tests/SADrovanExchTest.h"

namespace vx::eft::testing {
namespace {

// --- State and amounts --------------------------------------------------------------

TEST_F(SADrovanExchTest, NewObjectHasTheClassDefaults) {
    // Properties are read by name through dispatch and come back as variants, so each is converted
    // with a vb:: function before comparing. Nothing is assigned first: these are the values a
    // caller gets from an object it has only created.
    EXPECT_TRUE(vb::CBool(com::Get(exch_, "SaveToDB")));
    EXPECT_EQ(vb::CLng(com::Get(exch_, "CardType")), clsSADrovanExch::CreditCard);
    EXPECT_EQ(vb::CLng(com::Get(exch_, "intRctNo")), 0);
    EXPECT_EQ(vb::CStr(com::Get(exch_, "ReferenceNumber")), "");
    EXPECT_EQ(vb::CStr(com::Get(exch_, "AVSResultDescription")), "");
    EXPECT_EQ(vb::CStr(com::Get(exch_, "Signature")), "");
}

// Rows run in order on one object and on shared globals such as gCardAuth, so a value set by one
// row is still there for the next. A new row should set what it reads.
TEST_F(SADrovanExchTest, AmountsAndPropertiesAsOneTable) {
    // Only the overflow row needs this answer, because that call reports its error in a message
    // box. It is queued before the table runs.
    Script({step::Answer(forms::vbOK)});
    struct Row {
        const char* id;
        std::function<V()> act;
        V expected;
    };
    // The money rows pin rounding to two decimals with halves going away from zero: 12.345 gives
    // 12.35 and -0.005 gives -0.01, where rounding to even would give 12.34 and 0. In the overflow
    // row the raw value, at Currency's four decimals, is 90,000,000,000,000; a hundred times that
    // passes the type's limit of about 922,337,203,685,477, so the result is 0.
    const Row rows[] = {
        {"amount keeps two decimals",
         [&] { com::Let(exch_, "Amount", Money(12.345)); return com::Get(exch_, "Amount"); }, V(Money(12.35))},
        {"negative amount",
         [&] { com::Let(exch_, "Amount", Money(-5)); return com::Get(exch_, "Amount"); }, V(Money(-5))},
        {"half of a cent goes away from zero",
         [&] { com::Let(exch_, "CashBack", Money(-0.005)); return com::Get(exch_, "CashBack"); }, V(Money(-0.01))},
        {"gratuity in the number format",
         [&] { com::Let(exch_, "gratuity", Money(1.235)); return com::Get(exch_, "gratuity"); }, V(Money(1.24))},
        {"amount in cents",
         [&] { V a(Money(12.34)); return com::Call(exch_, "AmountRemoveDecimal", V::ByRef(a)); }, V(Money(1234))},
        {"hundredfold out of range gives 0",
         [&] { V a(vb::Currency::FromRaw(900000000000000000LL)); return com::Call(exch_, "AmountRemoveDecimal", V::ByRef(a)); },
         V(Money(0))},
        {"negative amount made positive",
         [&] { V a(Money(-25.50)); const V r = com::Call(exch_, "ProcessNegativeAmount", V::ByRef(a));
               // The argument goes in by reference and is changed as well as returned. Joining
               // both as "25.5/25.5" checks the two results in one row; a version that only
               // returned the positive value would give "25.5/-25.5".
               return V(vb::CStr(r) + "/" + vb::CStr(a)); }, V(std::string("25.5/25.5"))},
        {"positive amount unchanged",
         [&] { V a(Money(3)); return com::Call(exch_, "ProcessNegativeAmount", V::ByRef(a)); }, V(Money(3))},
        {"cvv code in lower case",
         [&] { Exchange().SetVerificationCodes("m", ""); return com::Get(exch_, "CVVResultDescription"); },
         V(std::string("CVV2/CVC2 match"))},
        {"empty cvv code",
         [&] { Exchange().SetVerificationCodes("", ""); return com::Get(exch_, "CVVResultDescription"); },
         V(std::string())},
        {"avs code",
         [&] { Exchange().SetVerificationCodes("", "x"); return com::Get(exch_, "AVSResultDescription"); },
         V(std::string("Exact match"))},
        {"cashier name is the register's",
         [&] { com::Let(exch_, "strCashierName", std::string("Ann")); return V(gCardAuth.CashierName + "/" +
               vb::CStr(com::Get(gobjDrovanExch, "strCashierName"))); }, V(std::string("Ann/Ann"))},
        {"till reads the register's number",
         [&] { gCardAuth.TillID = 3; com::Let(exch_, "intTill", std::int16_t{5}); return com::Get(exch_, "intTill"); },
         V(std::int16_t{3})},
        {"custom text 2 is the reference",
         [&] { com::Let(exch_, "ReferenceNumber", std::string("77")); return com::Get(exch_, "CustomText2"); },
         V(std::string("77"))},
    };
    // Each act runs only here, inside its trace. Both sides are compared as text, so a row may
    // return money, an integer or a string through the same check.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(vb::CStr(row.act()), vb::CStr(row.expected));
    }
    // The count covers the whole table, so it also proves that none of the other rows, such as the
    // negative amounts or the empty code, opens a box.
    EXPECT_EQ(forms::transcript::Boxes().size(), 1u) << "the overflow's error box, once";
}

// --- Card ranges ------------------------------------------------------------------------

TEST_F(SADrovanExchTest, FirstRangeHoldingTheNumberGivesItsDescription) {
    // The folder global ends in a backslash, while MapPath turns the Windows path into the place
    // on the host where the test must create the folder and file.
    gstrDataDirectory = "C:\\Data\\";
    std::filesystem::create_directories(files::MapPath("C:\\Data").host);
    // Binary mode keeps the \r\n endings exactly as written on every platform. The order of the
    // lines is part of the test: the wide 4000 range stands before the narrower 4111 one, and the
    // last line has only its two bounds.
    std::ofstream(files::MapPath("C:\\Data\\IINTable.txt").host, std::ios::binary)
        << "3400;3499;15;4;0;AMEX\r\n4000;4999;16;0;0;VISA\r\n4111;4111;16;0;0;VISA TEST\r\n5000;5999\r\n";
    struct Row {
        const char* id;
        const char* pan;
        const char* expected;
    };
    // Bounds are compared as text. "41111111" lies between "4000" and "4999" because the second
    // character decides it, though as a number it is far above 4999. "4111" fits two lines and
    // takes the earlier. "5500" finds a line of two fields, so its last field, "5999", is
    // returned. An empty string sorts before every lower bound and matches nothing.
    const Row rows[] = {
        {"inside the first range", "3456", "AMEX"},
        {"first matching line wins", "4111", "VISA"},
        {"longer number compares as text", "41111111", "VISA"},
        {"line without description gives its last field", "5500", "5999"},
        {"no range", "6011", ""},
        {"empty number sorts first", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(vb::CStr(com::Call(exch_, "GetCardDetails", std::string(row.pan))), row.expected);
    }
    // The UK popup's C++ use of the same lookup.
    EXPECT_EQ(vb::MakeObject<clsSADrovanExch>()->GetCardDetails("3456"), "AMEX");
}

TEST_F(SADrovanExchTest, MissingCardRangeFileRaisesToTheCaller) {
    gstrDataDirectory = "C:\\Data\\";
    // The folder is created but left without the table, so the error is 53, file not found, and
    // not the separate VB error for a bad path.
    std::filesystem::create_directories(files::MapPath("C:\\Data").host);
    try {
        com::Call(exch_, "GetCardDetails", std::string("4111"));
        FAIL() << "a missing card-range file must raise";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 53);
    }
}


// --- Opening and set-up calls ----------------------------------------------------------

TEST_F(SADrovanExchTest, OpeningKeepsTheAgentsHandle) {
    // After a successful opening the agent's handle, 4711, is readable as the transaction handle,
    // as the hooks' transaction number and as the reference number. Later steps send this handle
    // in their requests.
    Open(4711);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"?|ft2_open_transaction|0|45000|"}));
    EXPECT_TRUE(Logged(" 1   ------- Inside DrvOpenTransaction"));
    EXPECT_EQ(lngDrvTransHandle, 4711);
    EXPECT_EQ(glngDrovanTransNo, 4711) << "one storage with the hooks";
    EXPECT_EQ(vb::CStr(Shared("ReferenceNumber")), "4711");

    // A refused opening returns false and stores the agent's code, but leaves the reference number
    // of the earlier transaction in place. Callers must go by the result, not by whether a
    // reference is present.
    Reply("ft2_open_transaction", "!|ft2_open_transaction|32072|");
    EXPECT_FALSE(Step("DrvOpenTransaction"));
    EXPECT_EQ(vb::CStr(Shared("ReferenceNumber")), "4711");
    EXPECT_EQ(vb::CLng(Shared("ErrorCode")), 32072);

    // A time-out setting that is not a number raises an error to the caller instead of returning
    // false, unlike the refusal by the agent just above.
    gLocalSettings.gstrDeviceTimeOut = "soon";
    EXPECT_THROW(Step("DrvOpenTransaction"), vb::VbError);
}

TEST_F(SADrovanExchTest, SetUpCallsSendTheirFittedValues) {
    // Handle 12 is the first value after the call name in every request expected below.
    Open(12);
    struct Row {
        const char* id;
        std::function<void()> given;
        const char* step;
        std::string request; // "" for no agent call
        const char* stepLine;  // "" for none
    };
    // Text is cut first and trimmed afterwards. The subtenant's first 21 characters are the 20
    // letters A to T and a blank, so 20 letters are sent; the cashier's first 11 are "Ann Lee" and
    // four blanks, so "Ann Lee" is sent. A blank subtenant still writes its step line but sends
    // nothing, whereas till 0 and department 0 do neither. Amounts go out unchanged: 1999 is sent
    // as 1999.
    const Row rows[] = {
        {"subtenant cut to 21", [&] { com::Let(gobjDrovanExch, "strSubtenant", std::string("ABCDEFGHIJKLMNOPQRST U1234")); },
         "DrvSetSubtenant", "?|gf_set_subtenant|12|ABCDEFGHIJKLMNOPQRST|", " 4   ------- Inside DrvSetSubtenant"},
        {"empty subtenant", [&] { com::Let(gobjDrovanExch, "strSubtenant", std::string("   ")); },
         "DrvSetSubtenant", "", " 4   ------- Inside DrvSetSubtenant"},
        {"line of business", [&] { com::Let(gobjDrovanExch, "strLineofBusiness", std::string("Retail")); },
         "DrvSetLineofBusiness", "?|gf_set_line_of_business|12|Retail|", " 3   ------- Inside DrvSetLineofBusiness"},
        {"workstation", [&] { com::Let(gobjDrovanExch, "strWorkstation", std::string("WS1 ")); },
         "DrvSetWorkstation", "?|gf_set_workstation|12|WS1|", " 5   ------- Inside DrvSetWorkstation"},
        {"cashier cut to 11, blanks off", [&] { gCardAuth.CashierName = "Ann Lee    Smith"; },
         "DrvSetCashier", "?|gf_set_cashier|12|Ann Lee|", " 6   ------- Inside DrvSetCashier"},
        {"till 0 skipped", [&] { gCardAuth.TillID = 0; }, "DrvSetTill", "", ""},
        {"till 3", [&] { gCardAuth.TillID = 3; }, "DrvSetTill", "?|gf_set_till|12|3|", " 8   ------- Inside DrvSetTill"},
        {"department 0 skipped", [&] { com::Let(exch_, "intDepartment", std::int16_t{0}); }, "DrvSetDepartment", "", ""},
        {"department 4", [&] { com::Let(exch_, "intDepartment", std::int16_t{4}); }, "DrvSetDepartment",
         "?|gf_set_department|12|4|", " 9   ------- Inside DrvSetDepartment"},
        {"reference", [&] { com::Let(gobjDrovanExch, "lngReference", std::int32_t{901}); }, "DrvSetReference",
         "?|gf2_set_reference|12|901|", " 7   ------- Inside DrvSetReference"},
        {"purchase amount", [&] { com::Let(gobjDrovanExch, "Amount", Money(1999)); }, "DrvSetPurchaseAmount",
         "?|ft_set_purchase_amount|12|1999|", " 10   ------- Inside DrvSetPurchaseAmount Amount=1999"},
        {"refund amount", [&] { com::Let(gobjDrovanExch, "Amount", Money(250)); }, "DrvSetRefundAmount",
         "?|ft2_set_refund_amount|12|1|250|", " 11   ------- Inside DrvSetRefundAmount Amount=250"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The agent's lines and the log keep growing over the rows, so both sizes are taken before
        // the row's set-up. The checks then see only what this row added.
        const std::size_t before = agent_->Lines().size();
        const std::size_t logged = LogLines().size();
        row.given();
        // A skipped step also returns true: having nothing to send is not a failure.
        EXPECT_TRUE(Step(row.step));
        const auto lines = Requests();
        if (row.request.empty()) {
            EXPECT_EQ(lines.size(), before);
        } else {
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_EQ(lines.back(), row.request);
        }
        // The added lines are compared as a whole list, so an extra line fails the row just as an
        // absent one does.
        const auto log = LogLines();
        const std::vector<std::string> added(log.begin() + static_cast<std::ptrdiff_t>(logged), log.end());
        EXPECT_EQ(added, std::string(row.stepLine).empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{row.stepLine});
    }
}

TEST_F(SADrovanExchTest, FailedCodeIsTranslatedAndRaisedOnce) {
    Open(12);
    std::vector<std::string> messages;
    com::WithEvents events;
    // The handler holds a reference to messages, which is therefore declared before the event sink
    // and outlives it. It is registered before Set connects the sink to the object.
    events.On("DrovanError", [&](std::span<V> args) { messages.push_back(args[0].GetString()); });
    events.Set(exch_);
    struct Row {
        std::int32_t code;
        std::string description;
    };
    // The second code has an empty expected description, which means its text is not checked; the
    // code, the status and the single event still are.
    const Row rows[] = {{32060, kNotConfigured}, {95001, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        messages.clear();
        com::Let(gobjDrovanExch, "strSubtenant", std::string("Shop"));
        // The status is put back to Processing for each row. Without this the second row would
        // find Aborted left by the first and prove nothing.
        com::Let(gobjDrovanExch, "drvTransStatus", std::int32_t{clsSADrovanExch::Processing});
        Reply("gf_set_subtenant", "!|gf_set_subtenant|" + std::to_string(row.code) + "|");
        EXPECT_FALSE(Step("DrvSetSubtenant"));
        EXPECT_EQ(Exchange().TransRC(), row.code);
        EXPECT_EQ(vb::CLng(Shared("ErrorCode")), row.code) << "agent codes keep their value";
        EXPECT_EQ(vb::CLng(Shared("drvTransStatus")), clsSADrovanExch::Aborted);
        ASSERT_EQ(messages.size(), 1u);
        // The event passes its text padded with blanks to a fixed 512 characters, while
        // ErrorDescription holds it without the padding, hence the Trim before comparing.
        EXPECT_EQ(messages[0].size(), 512u);
        EXPECT_EQ(vb::Trim(messages[0]), vb::CStr(Shared("ErrorDescription")));
        if (!row.description.empty()) {
            EXPECT_EQ(vb::CStr(Shared("ErrorDescription")), row.description);
        }
    }
}

// --- Binding -------------------------------------------------------------------------------

TEST_F(SADrovanExchTest, PaymentBindsTheDecoratedNameOnce) {
    Open(12);
    com::Let(gobjDrovanExch, "Amount", Money(5000));
    EXPECT_TRUE(Step("DrvSetpayment"));
    // The second call must reuse the address found by the first, so the lookup count stays at 1.
    // This entry is looked up under its stdcall name, where @8 is the size in bytes of two
    // four-byte arguments; the opening call is looked up under its plain name.
    EXPECT_TRUE(Step("DrvSetpayment"));
    EXPECT_EQ(Requests().back(), "?|ft_set_payment_amount|12|5000|");
    EXPECT_EQ(DrovanApi::LookupCount("_ft_set_payment_amount@8"), 1);
    EXPECT_EQ(DrovanApi::LookupCount("ft2_open_transaction"), 1);
    EXPECT_TRUE(Logged("----------------------END of the DrvSetpayment"));
}

TEST_F(SADrovanExchTest, WithoutTheLibraryTheFirstCallRaises) {
    // The name is changed before any agent call, and no transaction is opened first, because
    // opening needs the library too.
    DrovanApi::SetLibraryName("no_such_proxy.dll");
    struct Row {
        const char* step;
        const char* errorLine;
    };
    const Row rows[] = {
        {"DrvSetpayment", "------- Inside Error handling part of the DrvSetpayment -------err.desc="},
        {"DrvSetPurchaseAmount", "------- Inside Error handling part of the DrvSetPurchaseAmount ---------err.desc="},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        // Boxes from the previous row are cleared so that the count of one below belongs to this
        // step alone.
        forms::transcript::Clear();
        Script({step::Answer(forms::vbOK, row.step)});
        EXPECT_FALSE(Step(row.step));
        EXPECT_TRUE(Logged(std::string(row.errorLine) + "File not found: no_such_proxy.dll"));
        EXPECT_EQ(Prompts().size(), 1u);
    }
    // The two steps above handle the load error themselves: they log it, show a box and return
    // false. The opening step has no such handling, so error 53 arrives here.
    try {
        Step("DrvOpenTransaction");
        FAIL() << "the open step lets the error reach its caller";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 53);
    }
    EXPECT_TRUE(Requests().empty());
}

TEST_F(SADrovanExchTest, InitialiseShowsTheTranslatedFailure) {
    // No box is scripted for the successful call, and the single prompt expected at the end shows
    // that only the failure opens one.
    EXPECT_TRUE(Step("DrvInitlise"));
    EXPECT_EQ(Requests(), (std::vector<std::string>{"?|gf_initialise|1|"}));
    Reply("gf_initialise", "!|gf_initialise|32060|");
    Script({step::Answer(forms::vbOK, kNotConfigured)});
    EXPECT_FALSE(Step("DrvInitlise"));
    EXPECT_EQ(Prompts(), (std::vector<std::string>{kNotConfigured}));
    EXPECT_TRUE(Logged("------- Inside DrvInitlise"));
}

// --- Printing ----------------------------------------------------------------------------

TEST_F(SADrovanReceiptTest, PrintStepByAgentCodeAndText) {
    Open(12);
    struct Row {
        const char* id;
        std::string reply;
        bool giftBalance;
        std::int16_t copy;
        bool result;
        bool agentCalled;
        std::vector<std::string> paper;
    };
    // A backquote ends each printed line, and text after the last one is dropped: "X`Y" prints X,
    // and "XY" prints nothing yet still succeeds. Code 32063 also counts as success with no paper.
    // In a gift balance run copy 1 prints, copy 2 asks the agent but prints nothing, and copy 3
    // returns true without asking.
    const Row rows[] = {
        {"time-out with an empty buffer", "!|gf_print|32063|", false, 1, true, true, {}},
        {"two lines, the last dropped", "!|gf_print|0|" + Hex("X`Y") + "|0|0|0|", false, 1, true, true,
         {"2:" + Copy("\r\nX"), "cut 100"}},
        {"no separator", "!|gf_print|0|" + Hex("XY") + "|0|0|0|", false, 1, true, true, {}},
        {"balance run, copy 3", "!|gf_print|0|" + Hex("X`") + "|0|0|0|", true, 3, true, false, {}},
        {"balance run, copy 2", "!|gf_print|0|" + Hex("X`") + "|0|0|0|", true, 2, true, true, {}},
        {"balance run, copy 1", "!|gf_print|0|" + Hex("X`") + "|0|0|0|", true, 1, true, true, {"2:" + Copy("\r\nX"), "cut 100"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The spool file is removed so that Paper shows this row's output and not what earlier
        // rows printed.
        std::filesystem::remove(opos::SpoolPath(kOpos1));
        Reply("gf_print", row.reply);
        gflagGiftCardBalance = row.giftBalance;
        com::Let(exch_, "intRctNo", row.copy);
        const std::size_t before = agent_->Lines().size();
        EXPECT_EQ(Step("DrvPrintData"), row.result);
        EXPECT_EQ(agent_->Lines().size(), before + (row.agentCalled ? 1 : 0));
        if (row.agentCalled) {
            EXPECT_EQ(Requests().back(), "?|gf_print|12|42|" + std::to_string(row.copy) + "|1024|");
        }
        EXPECT_EQ(Paper(kOpos1), row.paper);
    }
}

TEST_F(SADrovanReceiptTest, PrintFailureCodesGiveTheReaderMessage) {
    Open(12);
    const char* const replies[] = {"!|gf_print|32068|", "!|gf_print|32054|"};
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        // The reader message is emptied before each code, so the match with ErrorDescription
        // cannot come from the previous pass.
        com::Let(gobjDrovanExch, "strDrvReaderMsg", std::string());
        Reply("gf_print", reply);
        EXPECT_FALSE(Step("DrvPrintData"));
        EXPECT_FALSE(vb::CStr(Shared("ErrorDescription")).empty());
        EXPECT_EQ(vb::CStr(Shared("strDrvReaderMsg")), vb::CStr(Shared("ErrorDescription")));
    }
    EXPECT_TRUE(Paper(kOpos1).empty());
}

// --- Layout --------------------------------------------------------------------------------

TEST_F(SADrovanReceiptTest, HeaderLinesAreCentredIn42Columns) {
    struct Row {
        std::string text;
        std::size_t blanks;
    };
    // The figures fit half of the free columns, rounded to even, plus one. "ABC" leaves 39, and
    // 19.5 becomes 20, giving 21; "Main Road" leaves 33, and 16.5 becomes 16, giving 17. Empty,
    // blank and overlong texts get a single blank. The function returns only the padding, not the
    // text.
    const Row rows[] = {{"ABC", 21},  {"ABCDEFGH", 18}, {"Main Road", 17}, {"", 1},
                        {"   ", 1},   {std::string(41, 'x'), 1}, {std::string(50, 'x'), 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Exchange().CenterPad_Rct(row.text), std::string(row.blanks, ' '));
    }
}

TEST_F(SADrovanReceiptTest, ReceiptHasTheStoreHeaderAndTheBodyLines) {
    EXPECT_EQ(Exchange().Format_Drovan_Rct("A`B`"), Header() + "\r\nA\r\nB");
    // The padding is worked out from the name as stored, with its leading blank: four characters
    // give 19 + 1 = 20 blanks, and the name is then added trimmed. The line ",   " is also four
    // characters long and gets 20. Empty fields still take up a line holding one blank.
    Store(" ABC", "", "", "", "", "");
    EXPECT_EQ(Exchange().Format_Drovan_Rct("A`B`"), std::string(20, ' ') + "ABC\r\n \r\n" + std::string(20, ' ') +
                                                        ",   \r\n \r\nA\r\nB");
    Run("DELETE FROM Configuration");
    EXPECT_EQ(Exchange().Format_Drovan_Rct("A`B`"), "\r\nA\r\nB") << "no store row, no header";
    // Text without a backquote gives an empty receipt, not even a line break.
    EXPECT_EQ(Exchange().Format_Drovan_Rct("AB"), "");
}

// --- Printers ------------------------------------------------------------------------------

TEST_F(SADrovanReceiptTest, HeldOposPrinterFailsTheCopyOnceAndSparesPrinterTwo) {
    // Printer two is switched on so that its empty paper below means the failure on printer one
    // stopped the copy, not that it was disabled.
    gstrPrinter2Value = "True";
    opos::OPOSPOSPrinter holder;
    ASSERT_EQ(holder.Open(kOpos1), 0);
    // An OPOS claim is exclusive, so the receipt code cannot claim the same device. The holder has
    // to live to the end of the test, because the second copy must fail for the same reason.
    ASSERT_EQ(holder.ClaimDevice(0), 0);
    Script({step::Answer(forms::vbOK, "The printer cannot be accessed. It may be locked by another application.")});
    EXPECT_FALSE(Exchange().Print_Drovan_Rct("X`"));
    EXPECT_EQ(Prompts(), (std::vector<std::string>{
                             "The printer cannot be accessed. It may be locked by another application."}));
    EXPECT_EQ(vb::CStr(Shared("ErrorDescription")), "The printer cannot be accessed.");
    EXPECT_TRUE(Paper(kOpos2).empty());

    // Copy 2 meets the same held printer and fails again, but without a box. The prompt list is
    // not cleared, so a size of 1 still counts the first copy's.
    com::Let(exch_, "intRctNo", std::int16_t{2});
    EXPECT_FALSE(Exchange().Print_Drovan_Rct("X`"));
    EXPECT_EQ(Prompts().size(), 1u) << "the box is shown on the first copy only";
}

TEST_F(SADrovanReceiptTest, APrinterTurnedOnForTheCopyIsOffAgainForTheHostsNextUse) {
    host::Printer& printer = *Host().GetSession()->GetRegister().Printer1();
    // The first half is only meaningful if the printer starts off: the receipt code must turn it
    // on itself and then restore that state.
    ASSERT_FALSE(printer.IsOn());
    EXPECT_TRUE(Exchange().Print_Drovan_Rct("X`"));
    EXPECT_EQ(Paper(kOpos1), (std::vector<std::string>{"2:" + Copy("\r\nX"), "cut 100"}));
    EXPECT_FALSE(printer.IsOn()) << "the host turns it on and claims it for its own receipt";

    // The reverse case: the printer is already on, so the receipt code must leave it on after
    // printing.
    ASSERT_TRUE(printer.SetOn(true));
    EXPECT_TRUE(Exchange().Print_Drovan_Rct("X`"));
    EXPECT_TRUE(printer.IsOn()) << "a printer the host had on stays on";
}

TEST_F(SADrovanReceiptTest, WindowsPrinterThatStaysOffPrintsNothing) {
    Printers("NotInstalled", 1, kOpos2, 0);
    gstrPrinter2Value = "True";
    // A first printer that cannot be turned on does not fail the copy. The call returns true,
    // printer two still gets the full receipt and the closing log line is written, in contrast to
    // a held OPOS printer, which stops everything.
    EXPECT_TRUE(Exchange().Print_Drovan_Rct("X`"));
    EXPECT_EQ(Paper(kOpos2), (std::vector<std::string>{"2:" + Copy("\r\nX"), "cut 100"}));
    EXPECT_TRUE(Logged("-----------------------------Print_Drovan_Rct, Printing Done ---------------------------"));
}

} // namespace
} // namespace vx::eft::testing
