// HostReceipt.cpp - the host's receipt text.
#include "host/HostReceipt.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "host/Transaction.h"
#include "platform/files/WindowsPath.h"
#include "platform/vb/Format.h"

namespace vx::host {

namespace {

std::string Line(const std::string& left, const std::string& right, std::size_t width = 40) {
    std::string out = left;
    if (out.size() + right.size() + 1 > width) {
        out += " ";
    } else {
        out.append(width - out.size() - right.size(), ' ');
    }
    return out + right + "\r\n";
}

std::string Quantity(double q) {
    std::ostringstream s;
    s << q;
    return s.str();
}

std::string TextOf(const vb::Variant& v) {
    if (vb::IsEmpty(v) || vb::IsNull(v) || vb::IsObject(v)) return {};
    return vb::CStr(v);
}

} // namespace

std::string SaleReceiptText(const std::string& storeName, const Transaction& sale) {
    std::string out = storeName + "\r\n";
    out += "Transaction: " + std::to_string(sale.Number()) + "\r\n";
    out += vb::Format(vb::Variant(sale.Time()), "dd/mm/yyyy hh:nn:ss") + "\r\n";
    auto& self = const_cast<Transaction&>(sale);
    for (const auto& e : self.GetEntries().Lines()) {
        const ItemInfo& item = e->GetItem()->Info();
        out += Line(Quantity(e->Quantity()) + " " + item.description, MoneyText(e->ExtendedPrice()));
    }
    out += Line("Subtotal", MoneyText(sale.Subtotal()));
    for (std::size_t k = 0; k < 10; ++k) {
        const TaxSlot* info = nullptr;
        const vb::Currency tax = sale.SlotTax(k, &info);
        if (info && info->showOnReceipt) out += Line(info->description, MoneyText(tax));
    }
    out += Line("Total", MoneyText(sale.Total()));
    if (sale.Deposit() != vb::Currency()) out += Line("Deposit", MoneyText(sale.Deposit()));
    for (const auto& t : self.GetTenders().Lines()) {
        if (t->AmountIn() == vb::Currency()) continue;
        std::string name = t->GetDescriptor()->Kind().description;
        if (!t->accountNumber.empty()) name += " " + Tender::Mask(t->accountNumber);
        out += Line(name, MoneyText(t->AmountInLocal()));
    }
    out += Line("Change", MoneyText(sale.TotalChange()));
    return out;
}

std::optional<std::string> InstalledTemplate(const std::string& receiptsFolder) {
    std::string folder = receiptsFolder;
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    std::vector<files::FoundEntry> found;
    if (files::FindFiles(folder + "*.*", found) != files::PathStatus::Ok) return std::nullopt;
    std::optional<std::filesystem::path> best;
    std::filesystem::file_time_type bestTime{};
    for (const auto& entry : found) {
        if (entry.folder) continue;
        files::MappedPath mapped;
        if (files::ResolveWindowsPath(folder + entry.name, mapped) != files::PathStatus::Ok) continue;
        std::error_code ec;
        const auto time = std::filesystem::last_write_time(mapped.host, ec);
        if (ec) continue;
        // Entries come in name order, so a tie keeps the later name.
        if (!best || time >= bestTime) {
            best = mapped.host;
            bestTime = time;
        }
    }
    if (!best) return std::nullopt;
    std::ifstream in(*best, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ApplyTemplate(std::string text, const std::array<vb::Variant, 11>& variables) {
    for (int n = 10; n >= 1; --n) {
        const std::string marker = "Session.Variable" + std::to_string(n);
        const std::string value = TextOf(variables[static_cast<std::size_t>(n)]);
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
            text.replace(at, marker.size(), value);
        }
    }
    return text;
}

std::string VariablesText(const std::array<vb::Variant, 11>& variables) {
    std::string out;
    for (std::size_t n = 1; n <= 10; ++n) {
        const std::string value = TextOf(variables[n]);
        if (!value.empty()) out += value + "\r\n";
    }
    return out;
}

std::string HostReceiptText(const std::string& storeName, const Transaction& sale,
                            const std::array<vb::Variant, 11>& variables, const std::string& receiptsFolder) {
    std::string out = SaleReceiptText(storeName, sale);
    if (auto tmpl = InstalledTemplate(receiptsFolder)) {
        out += ApplyTemplate(*tmpl, variables);
    } else {
        out += VariablesText(variables);
    }
    return out;
}

} // namespace vx::host
