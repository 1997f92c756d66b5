// RemoteCallTable.h - the one table of the agent proxy's remote-call
// functions: each row gives the function's name, its count of parameter
// bytes, the parameters that form the request fields, the outputs that
// receive the reply's fields, and the kinds of its parameters in order. The
// exports (Ftbroker.h) and their calls (RemoteCalls.cpp) are both made from
// it, so a function's C signature and what it sends cannot drift apart.
//
// Exports: FTBROKER_REMOTE_CALLS, the kind types FT_KIND_*, FT_PARAMETERS,
// FT_ARGUMENTS.
//
// Parameter kinds (the letters of the table): u unsigned 32-bit; i signed
// 32-bit; h a 16-bit number in a 32-bit word; t zero-terminated text; d a
// date by value (8 parameter bytes); dp the address of a date; T seconds
// since 1970-01-01; b the address of input bytes, counted by the next
// parameter. Outputs: on a 32-bit number; oh a 16-bit number; ot a text
// buffer; od a date; oT a time; ob a byte buffer.
//
// Sent column: parameter numbers in field order; "-" is an empty field.
// Received column: parameter numbers in field order; "n:c" is a text output
// holding at most c characters (its buffer has room for c and the
// terminator), "n:@m" a byte output that takes at most as many bytes as
// parameter m says. The text capacities are the sizes of the fields that the
// tender add-in passes; for functions it does not call they are this table's
// own: a transaction key or result code 33, supplementary data 129, further
// commit texts 23, 11, 18, 33, 51 and 33 in that order, a card number 20, a
// holder's name 51, a status text 65, a translation 512, a handshake
// answer 256, and 33 for the texts of line items and cheque lists.
//
// cq_add_bad_cheque takes twelve words: eight for its non-empty fields, a
// date by value (words 9 and 10) that is not sent, an unused word 11 and
// the output text.
#pragma once

// Lists the remote calls as an X-macro: the caller passes a macro X, which is expanded once per
// row with the name, the byte count, the two column strings and the kinds as variadic arguments.
// FT_PARAMETERS and FT_ARGUMENTS turn those kinds into a parameter list and a matching argument
// list, using FT_COUNT to choose the helper of the right length. The preprocessor passes the count
// and columns through unchecked, so an edit to a row must keep them in step with its kinds. Rows
// are joined by backslashes; a line comment inside the table would swallow the rows after it.
#define FTBROKER_REMOTE_CALLS(X)                                                                               \
    X(ft_set_cashback_amount, 8, "1 2", "", u, i)                                                              \
    X(ft_get_cashback_amount, 8, "1", "2", u, on)                                                              \
    X(ft_set_fundsload_amount, 8, "1 2", "", u, i)                                                             \
    X(ft_get_fundsload_amount, 8, "1", "2", u, on)                                                             \
    X(ft_set_payment_amount, 8, "1 2", "", u, i)                                                               \
    X(ft_get_payment_amount, 8, "1", "2", u, on)                                                               \
    X(ft_set_deposit_amount, 8, "1 2", "", u, i)                                                               \
    X(ft_get_deposit_amount, 8, "1", "2", u, on)                                                               \
    X(gf_initialise, 4, "1", "", t)                                                                            \
    X(ft2_open_transaction, 12, "1 3", "2", u, on, u)                                                          \
    X(ft_open_balance, 12, "1 3", "2", u, on, u)                                                               \
    X(ft_open_payment, 12, "1 3", "2", u, on, u)                                                               \
    X(ft_abort_transaction, 4, "1", "", u)                                                                     \
    X(ft4_commit_transaction, 48, "1 2", "3 4:33 5:33 6:129 7:23 8:11 9:18 10:33 11:51 12:33", u, u, on, ot, ot, \
      ot, ot, ot, ot, ot, ot, ot)                                                                              \
    X(ft2_reversal, 8, "1", "2", t, on)                                                                        \
    X(ft_get_transaction_status, 24, "1 2 3 4", "5 6", t, t, t, t, oT, on)                                     \
    X(gf_get_token_details, 24, "1", "2:20 3:51 4 5 6", u, ot, ot, on, on, on)                                 \
    X(gf2_manual_token_details, 28, "1 2 3 4 5 6", "", u, u, t, t, d, h)                                       \
    X(gf3_manual_token_details, 24, "1 2 3 4 5 6", "", u, u, t, t, dp, h)                                      \
    X(gf4_manual_token_details, 24, "1 2 3 4 5 6", "", u, u, t, t, dp, t)                                      \
    X(gf_get_token_expiry_date, 8, "1", "2", u, od)                                                            \
    X(ft_set_purchase_amount, 8, "1 2", "", u, i)                                                              \
    X(ft2_set_refund_amount, 12, "1 2 3", "", u, u, i)                                                         \
    X(gf_set_account_type, 8, "1 2", "", u, u)                                                                 \
    X(gf2_get_balance, 12, "1", "2 3", u, on, on)                                                              \
    X(ft_set_budget_period, 8, "1 2", "", u, h)                                                                \
    X(ft_get_budget_period, 8, "1", "2", u, oh)                                                                \
    X(ft_set_preauthorisation_code, 8, "1 2", "", u, t)                                                        \
    X(gf_confirm, 4, "1", "", u)                                                                               \
    X(gf_set_line_of_business, 8, "1 2", "", u, t)                                                             \
    X(gf_set_subtenant, 8, "1 2", "", u, t)                                                                    \
    X(gf_set_workstation, 8, "1 2", "", u, t)                                                                  \
    X(gf_auxiliary_details, 28, "1 2 3 4 6", "5:@6 7", u, u, b, u, ob, u, on)                                  \
    X(gf2_set_holders_identification, 12, "1 2 3", "", u, t, u)                                                \
    X(gf_get_override_reason, 12, "1", "2 3", u, on, on)                                                       \
    X(gf_override_granted, 8, "1 2", "", u, t)                                                                 \
    X(gf_set_mode, 8, "1 2", "", u, u)                                                                         \
    X(gf_print, 32, "1 2 3 4", "5:@4 6 7 8", u, u, u, u, ob, on, on, on)                                       \
    X(gf_print_by_key, 32, "1 2 3 4", "5:@4 6 7 8", t, u, u, u, ob, on, on, on)                                \
    X(gf_abort, 4, "1", "", u)                                                                                 \
    X(ft_set_skim_validation, 8, "1 2", "", u, t)                                                              \
    X(ft_initialise, 4, "1", "", t)                                                                            \
    X(ft_open_transaction, 8, "2", "1", on, u)                                                                 \
    X(ft_commit_transaction, 32, "1 2", "3 4:33 5:33 6:129 7:23 8:11", u, u, on, ot, ot, ot, ot, ot)           \
    X(ft2_commit_transaction, 20, "1 2", "3 4:33 5:33", u, u, on, ot, ot)                                      \
    X(ft3_commit_transaction, 24, "1 2", "3 4:33 5:33 6:129", u, u, on, ot, ot, ot)                            \
    X(ft_confirm_transaction, 4, "1", "", u)                                                                   \
    X(ft_reversal, 20, "1 2 3 4", "5", t, t, t, t, on)                                                         \
    X(ft_set_refund_amount, 8, "1 2", "", u, i)                                                                \
    X(ft_get_tender_details, 20, "1", "2:20 3:51 4 5", u, ot, ot, on, on)                                      \
    X(ft2_get_tender_details, 24, "1", "2:20 3:51 4 5 6", u, ot, ot, on, on, on)                               \
    X(gf_get_token_balance, 8, "1", "2", u, on)                                                                \
    X(ft_manual_creditcard_tender, 20, "1 2 3 4", "", u, t, t, d)                                              \
    X(ft2_manual_creditcard_tender, 24, "1 2 3 4 5 6", "", u, u, t, t, dp, h)                                  \
    X(gf_manual_token_details, 24, "1 2 3 4 5", "", u, u, t, t, d)                                             \
    X(ft_get_creditcard_expiry_date, 8, "1", "2", u, od)                                                       \
    X(ft_set_account_type, 8, "1 2", "", u, u)                                                                 \
    X(ft_get_balance, 8, "1", "2", u, on)                                                                      \
    X(gf_get_balance, 8, "1", "2", u, on)                                                                      \
    X(ft_set_line_of_business, 8, "1 2", "", u, t)                                                             \
    X(ft_set_subtenant, 8, "1 2", "", u, t)                                                                    \
    X(gf_set_reference, 8, "1 2", "", u, u)                                                                    \
    X(ft_set_workstation, 8, "1 2", "", u, t)                                                                  \
    X(ft_set_cashier, 8, "1 2", "", u, t)                                                                      \
    X(ft_set_reference, 8, "1 2", "", u, u)                                                                    \
    X(ft_set_till, 8, "1 2", "", u, u)                                                                         \
    X(ft_set_department, 8, "1 2", "", u, u)                                                                   \
    X(ft_auxiliary_details, 28, "1 2 3 4 6", "5:@6 7", u, u, b, u, ob, u, on)                                  \
    X(ft_set_holders_identification, 8, "1 2", "", u, t)                                                       \
    X(gf_set_holders_identification, 8, "1 2", "", u, t)                                                       \
    X(ft_manual_cheque_tender, 28, "1 2 3 - 4 5", "", u, t, u, u, t, d)                                        \
    X(ft_commit_vision21, 40, "1 2", "3 4:33 5:33 6:129 7:23 8:11 9 10", u, u, on, ot, ot, ot, ot, ot, on, on) \
    X(ft2_commit_vision21, 28, "1 2", "3 4:33 5:33 6 7", u, u, on, ot, ot, on, on)                             \
    X(ft2_manual_cheque_tender, 32, "1 2 3 4 5 6 7", "", u, t, u, t, u, u, d)                                  \
    X(gf_set_cashier, 8, "1 2", "", u, t)                                                                      \
    X(gf2_set_reference, 8, "1 2", "", u, t)                                                                   \
    X(gf_set_till, 8, "1 2", "", u, u)                                                                         \
    X(gf_set_department, 8, "1 2", "", u, u)                                                                   \
    X(ft_set_vision21_usage, 8, "1 2", "", u, u)                                                               \
    X(ft_set_vision21_plan, 8, "1 2", "", u, u)                                                                \
    X(ft_set_vision21_sku, 8, "1 2", "", u, u)                                                                 \
    X(ft_get_vision21_balances, 12, "1", "2 3", u, on, on)                                                     \
    X(gf2_translate_rc, 8, "1", "2:512", u, ot)                                                                \
    X(gf_handshake, 8, "1", "2:256", t, ot)                                                                    \
    X(ft_get_status_by_key, 16, "1", "2:65 3 4", t, ot, oT, on)                                                \
    X(ft_get_status_by_handle, 16, "1", "2:65 3 4", u, ot, oT, on)                                             \
    X(ft_reconcile, 44, "1 2", "3 4 5 6 7 8 9 10 11", t, t, on, on, on, on, on, on, on, on, on)                \
    X(ft_set_transaction_mode, 8, "1 2", "", u, u)                                                             \
    X(ft_set_gratuity_amount, 8, "1 2", "", u, i)                                                              \
    X(ft_get_gratuity_amount, 8, "1", "2", u, on)                                                              \
    X(li_confirm_item, 4, "1", "", u)                                                                          \
    X(li_add_item, 36, "1 3 4 5 6 7 8 9", "2", u, on, t, t, t, u, i, i, i)                                     \
    X(li_delete_item, 4, "1", "", u)                                                                           \
    X(li_abort_item, 4, "1", "", u)                                                                            \
    X(li_commit_item, 16, "1", "2:33 3:33 4:33", u, ot, ot, ot)                                                \
    X(li_get_item_type, 8, "1", "2", u, on)                                                                    \
    X(li_set_product_unique_number, 8, "1 2", "", u, t)                                                        \
    X(li_replace_item, 32, "1 2 3 4 5 6 7 8", "", u, t, t, t, u, i, u, i)                                      \
    X(li_get_context, 8, "1", "2", t, on)                                                                      \
    X(li_get_payment_identifier, 8, "1", "2:33", t, ot)                                                        \
    X(li_get_payment_amount, 8, "1", "2", t, on)                                                               \
    X(li_set_bonus_points, 8, "1 2", "", u, i)                                                                 \
    X(li_set_promotion_description, 8, "1 2", "", u, t)                                                        \
    X(li_set_promotion_amount, 8, "1 2", "", u, i)                                                             \
    X(li_set_promotion_period, 12, "1 2 3", "", u, T, T)                                                       \
    X(li_set_promotion_percent, 8, "1 2", "", u, i)                                                            \
    X(li_set_discount_amount, 12, "1 2 3", "", u, t, i)                                                        \
    X(li_set_discount_percent, 12, "1 2 3", "", u, t, i)                                                       \
    X(li_set_tax_rate, 8, "1 2", "", u, i)                                                                     \
    X(li_set_tax_amount, 8, "1 2", "", u, i)                                                                   \
    X(li_set_product_numbering_scheme, 8, "1 2", "", u, u)                                                     \
    X(li_set_product_lot_number, 8, "1 2", "", u, t)                                                           \
    X(li_set_product_batch_number, 8, "1 2", "", u, t)                                                         \
    X(li_set_product_production_date, 12, "1 2", "", u, d)                                                     \
    X(li_set_product_sellby_date, 12, "1 2", "", u, d)                                                         \
    X(li_set_product_expiry_date, 12, "1 2", "", u, d)                                                         \
    X(li_reconcile, 28, "1 5 7", "2 3 4:@5 6", t, on, on, ob, u, on, u)                                        \
    X(in_add_invoice, 4, "", "1", on)                                                                          \
    X(in_delete_invoice, 4, "1", "", u)                                                                        \
    X(in_commit_invoice, 4, "1", "", u)                                                                        \
    X(cq_add_bad_cheque, 48, "1 2 3 4 5 - 6 - 7 8", "11:33", t, t, t, t, u, u, t, i, d, u, ot)                 \
    X(cq2_add_bad_cheque, 44, "1 2 3 4 5 6 7 8 9 10", "11:33", t, t, t, t, u, t, u, u, dp, i, ot)             \
    X(cq_erase_bad_cheque, 36, "1 2 3 4 5 6 7 8", "9:33", t, t, t, t, u, t, u, u, ot)                          \
    X(cq_verify_cheque, 36, "1 2 3 4 5 6 7 8", "9:33", t, t, t, t, u, t, u, u, ot)                             \
    X(ftpopen, 28, "1 2 3 4 5 6", "7", b, u, b, u, b, u, on)                                                   \
    X(ftpclose, 4, "1", "", u)                                                                                 \
    X(ftpwrite, 24, "1 2 3 4 5", "6", u, u, u, b, u, on)                                                       \
    X(ftpread, 24, "1 2 3 5", "4:@5 6", u, u, u, ob, u, on)                                                    \
    X(ftpseek, 12, "1 2 3", "", u, u, u)                                                                       \
    X(ftpfileatt, 20, "1 2 4", "3:@4 5", b, u, ob, u, on)                                                      \
    X(gf_alt_channel, 4, "1", "", u)

// The C type of each kind.
#define FT_KIND_u ULONG
// The signed counterpart of u. In ft_set_cashback_amount the kinds u, i give "ULONG p1,
// std::int32_t p2", two words and so 8 parameter bytes.
#define FT_KIND_i std::int32_t
// The 16-bit number travels in a full word, so it adds 4 to the byte count: ft_set_budget_period
// has u, h and 8 bytes. The type alone does not keep a caller from passing more than 16 bits.
#define FT_KIND_h ULONG
#define FT_KIND_t const char*
// One parameter, but two words of the byte count. ft_manual_creditcard_tender has u, t, t, d: 4 +
// 4 + 4 + 8 = 20 bytes for four parameters. The column strings number parameters and not words, so
// the date there is simply "4".
#define FT_KIND_d FT_DATE
// An address takes one word where the date itself takes two. That is the whole difference between
// gf2_manual_token_details with d (28 bytes) and gf3_manual_token_details with dp (24 bytes);
// their sent columns are the same.
#define FT_KIND_dp const FT_DATE*
// The same C type as u, so the compiler cannot notice one used for the other. Only the letter in
// the row, as in the u, T, T of li_set_promotion_period, tells a time from a plain number.
#define FT_KIND_T ULONG
// The pointer carries no length, so the u after it must be the byte count, and both are listed as
// sent. ftpopen has three such pairs: parameters 1 and 2, 3 and 4, 5 and 6.
#define FT_KIND_b const unsigned char*
// Numeric outputs are signed, even in rows whose numeric inputs are unsigned. Since they share one
// type, the compiler cannot catch two swapped outputs, such as among the nine of ft_reconcile,
// parameters 3 to 11.
#define FT_KIND_on std::int32_t*
// Not the mirror of h: the input is a whole ULONG, but this output points to a USHORT. Code that
// stores a reply here must write 16 bits, since a 32-bit store would run past the caller's
// variable.
#define FT_KIND_oh USHORT*
// The signature says nothing about the buffer's size; the limit stands only in the received
// column. An entry "4:33" means up to 33 characters in parameter 4, so the caller needs 34 bytes
// with the terminator. Raising a limit therefore asks more of existing callers without any compile
// error.
#define FT_KIND_ot char*
// Differs from dp only in the missing const: the caller owns the date and it is filled from the
// reply. As an address it counts 4 bytes, which makes gf_get_token_expiry_date 8.
#define FT_KIND_od FT_DATE*
#define FT_KIND_oT ULONG*
// The limit is found through the "@" number and need not follow the buffer, unlike the length of a
// b. ftpread has "4:@5", with the limit after the buffer, while gf_print has "5:@4", with it
// before. The limit parameter is also in the sent column of these rows.
#define FT_KIND_ob unsigned char*

// The parameter list "FT_KIND_a p1, FT_KIND_b p2, ..." and the argument
// list "p1, p2, ..." of a row's kinds (1 to 12 of them).
#define FT_COUNT_(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, n, ...) n
// Counts by shifting: the kinds push the descending numbers to the right, and FT_COUNT_ picks
// whatever lands in position 13. For u, i the first two places are taken, 12 down to 3 fill the
// next ten, and 2 is picked. The final 0 leaves something for the trailing "..." when there is
// just one kind. An empty list still passes one empty argument and counts as 1, and a thirteenth
// kind would itself be picked instead of a number.
#define FT_COUNT(...) FT_COUNT_(__VA_ARGS__, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
// Operands of ## are pasted as written, without being expanded first, so this macro alone cannot
// take a macro call as its second operand.
#define FT_JOIN_(a, b) a##b
// The extra level lets the arguments expand before they are pasted. FT_JOIN(FT_P, FT_COUNT(u, i))
// thus becomes FT_JOIN_(FT_P, 2) and then FT_P2; pasting directly would give the useless name
// FT_PFT_COUNT.
#define FT_JOIN(a, b) FT_JOIN_(a, b)

// Ends the chain of list builders. The names p1, p2 and so on are fixed here, and their numbers
// are the ones that the sent and received columns use.
#define FT_P1(a) FT_KIND_##a p1
// Each builder lets the previous one write the front of the list and adds its own last parameter.
// For ft_get_cashback_amount, FT_P2(u, on) becomes FT_P1(u) followed by FT_KIND_on p2, and finally
// "ULONG p1, std::int32_t* p2".
#define FT_P2(a, b) FT_P1(a), FT_KIND_##b p2
#define FT_P3(a, b, c) FT_P2(a, b), FT_KIND_##c p3
// On the kinds u, t, t, d this gives "ULONG p1, const char* p2, const char* p3, FT_DATE p4": the
// date by value is a single C parameter, whatever its share of the byte count.
#define FT_P4(a, b, c, d) FT_P3(a, b, c), FT_KIND_##d p4
#define FT_P5(a, b, c, d, e) FT_P4(a, b, c, d), FT_KIND_##e p5
// A kind is handed down through several macros before it is pasted, and is expanded on the way. No
// macro named like a kind, such as u, t or on, may therefore be defined where the table is used,
// or the paste would form a wrong FT_KIND_ name.
#define FT_P6(a, b, c, d, e, f) FT_P5(a, b, c, d, e), FT_KIND_##f p6
#define FT_P7(a, b, c, d, e, f, g) FT_P6(a, b, c, d, e, f), FT_KIND_##g p7
#define FT_P8(a, b, c, d, e, f, g, h) FT_P7(a, b, c, d, e, f, g), FT_KIND_##h p8
// The letters a to l in these definitions are positions, not kinds. Here i stands for the ninth
// argument, whatever kind the row has there, and has nothing to do with the signed kind i.
#define FT_P9(a, b, c, d, e, f, g, h, i) FT_P8(a, b, c, d, e, f, g, h), FT_KIND_##i p9
#define FT_P10(a, b, c, d, e, f, g, h, i, j) FT_P9(a, b, c, d, e, f, g, h, i), FT_KIND_##j p10
// cq_add_bad_cheque comes here with 48 bytes, or twelve words, but eleven parameters, because its
// date fills two words. Its output text is therefore p11 and "11:33" in the table, although it is
// the twelfth word.
#define FT_P11(a, b, c, d, e, f, g, h, i, j, k) FT_P10(a, b, c, d, e, f, g, h, i, j), FT_KIND_##k p11
// The upper limit, reached by ft4_commit_transaction with u, u, on and nine ot. A longer row would
// need a further builder here and in the FT_A chain, one more placeholder in FT_COUNT_ and a 13 at
// the head of the list in FT_COUNT.
#define FT_P12(a, b, c, d, e, f, g, h, i, j, k, l) FT_P11(a, b, c, d, e, f, g, h, i, j, k), FT_KIND_##l p12
// Uses the kinds twice, first to choose the builder by their number and then as its arguments.
// FT_PARAMETERS(u, i) becomes FT_P2(u, i), which writes "ULONG p1, std::int32_t p2".
#define FT_PARAMETERS(...) FT_JOIN(FT_P, FT_COUNT(__VA_ARGS__))(__VA_ARGS__)

// These names must stay the same as those written by the FT_P builders, since a body made with
// FT_ARGUMENTS refers to parameters declared with FT_PARAMETERS.
#define FT_A1 p1
// Grows like the FT_P chain, but without parameters of its own: the names depend only on the
// position, so FT_A3 expands to FT_A2, p3 and ends as "p1, p2, p3".
#define FT_A2 FT_A1, p2
#define FT_A3 FT_A2, p3
#define FT_A4 FT_A3, p4
#define FT_A5 FT_A4, p5
#define FT_A6 FT_A5, p6
#define FT_A7 FT_A6, p7
#define FT_A8 FT_A7, p8
#define FT_A9 FT_A8, p9
#define FT_A10 FT_A9, p10
#define FT_A11 FT_A10, p11
#define FT_A12 FT_A11, p12
// Only the number of kinds matters here, so no argument list follows the joined name. The result
// names each parameter in declaration order, outputs and unsent ones included: for
// cq_add_bad_cheque it runs from p1 to p11, though p9 and p10 appear in neither column. Choosing
// and ordering the fields is left to the column strings.
#define FT_ARGUMENTS(...) FT_JOIN(FT_A, FT_COUNT(__VA_ARGS__))
