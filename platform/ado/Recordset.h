// Recordset.h - the rows a command returned: a client-side, static result
// whose RecordCount is known before the first move.
//
// Exports: Recordset.
//
// What the original promises and this keeps: EOF/BOF, MoveFirst, MoveLast,
// MoveNext, MovePrevious, RecordCount, State, Close, Fields (by name
// ignoring case, or by position), NextRecordset for the further results of a
// batch or a COMPUTE, Filter on simple conditions ("ID = 3", joined by AND),
// GetRows, and ActiveConnection. Rows come in the order the engine returned
// them (insertion order without ORDER BY). Everything is fetched when the
// command runs, so the Recordset never goes back to the database; updating
// through a Recordset, server cursors, bookmarks and persistence are left
// out. A Recordset of a statement without rows is closed (State 0); its
// members other than State raise 3704.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/Connection.h"
#include "platform/ado/Fields.h"
#include "platform/ado/SqliteSession.h"
#include "platform/vb/Object.h"

// The C library's EOF macro would hide the member the original names EOF;
// code that needs the end-of-file value uses std::char_traits<char>::eof().
#ifdef EOF
#undef EOF
#endif

namespace vx::ado {

class Recordset : public vb::Object {
public:
    Recordset();
    // The results of one execution, positioned on the first one's first row;
    // an empty list gives a closed Recordset.
    Recordset(vb::Ref<Connection> connection, std::shared_ptr<std::vector<ResultSet>> results, size_t current = 0);

    // Runs `source` on `connection` and takes its first result (Recordset.Open).
    void Open(const std::string& source, const vb::Ref<Connection>& connection);

    bool EOF() const;
    bool BOF() const;
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    // Rows of the result (under the Filter, if one is set).
    std::int32_t RecordCount() const;
    std::int32_t State() const { return results_ ? adStateOpen : adStateClosed; }
    void Close();
    vb::Ref<ado::Fields> Fields();
    // Shorthand for Fields().Item(index).Value().
    vb::Variant Field(const vb::Variant& index);
    // The next result of the same execution, or a closed Recordset when
    // there is none; this one closes.
    vb::Ref<Recordset> NextRecordset();
    const std::string& Filter() const { return filter_; }
    // "" shows every row again; a condition the filter cannot read raises
    // -2146825287 (3001).
    void SetFilter(const std::string& filter);
    // Rows from the current one on, as an array (field, row).
    vb::VbArray GetRows();
    vb::Ref<Connection> ActiveConnection() const { return connection_; }

    std::string TypeName() const override { return "Recordset"; }
    std::int32_t GetIDOfName(std::string_view name) override;
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override;

    // For Field and Fields.
    const ResultSet& Current() const;
    int FieldIndex(const vb::Variant& index) const;  // -1 when none
    const DbValue& CurrentValue(int column) const;

    // The Variant of a stored value read from a column of the given type.
    static vb::Variant ToVariant(const DbValue& value, const std::string& declType);

private:
    void CheckOpen() const;
    void ApplyFilter();

    vb::Ref<Connection> connection_;
    std::shared_ptr<std::vector<ResultSet>> results_;
    size_t current_ = 0;
    std::vector<size_t> view_;  // rows of the result shown, in order
    long position_ = 0;         // index into view_; -1 is BOF, view_.size() EOF
    std::string filter_;
};

} // namespace vx::ado
