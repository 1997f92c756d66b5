// SqlCorpus.h - every SQL text the system sends through platform/ado, named
// by its catalogue member or caller, with the host fixture schema it runs on.
//
// Exports: CorpusText, Corpus(), AddInTables(), CreationText(), DropText(),
// ExistenceText(), HostSchema(), HostSeed().
#pragma once

#include <string>
#include <vector>

#include "platform/vb/Variant.h"

namespace vx::ado::testing {

struct CorpusText {
    std::string name;                 // catalogue member or caller
    std::string text;                 // exactly as sent
    std::vector<vb::Variant> params;  // sample values for its markers, in order
};

// The nine add-in tables in creation order.
const std::vector<std::string>& AddInTables();
// The creation, drop and existence texts of an add-in table.
std::string CreationText(const std::string& table);
std::string DropText(const std::string& table);
std::string ExistenceText(const std::string& table);  // CheckTable and the written-out checks

// The host tables (classic and VUR 2009 columns side by side) and the rows
// the corpus runs on.
const std::vector<std::string>& HostSchema();
const std::vector<std::string>& HostSeed();

// Every text, in catalogue order.
const std::vector<CorpusText>& Corpus();

// Texts built from a value, as the catalogue builds them.
std::string SettingsFirstText(const std::string& storeName);
std::string ConfigurationFirstText(int registerId);
std::string CheckColNameText(const std::string& column, const std::string& table);

} // namespace vx::ado::testing
