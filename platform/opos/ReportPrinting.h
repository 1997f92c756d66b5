// ReportPrinting.h - the report control's pages drawn on a Windows printer,
// so that what it prints lands in that printer's spool file.
//
// Exports: PrintReport, InstallReportPrinting.
//
// One PrintDocument is one document of the printer named by the control's
// Device (the default printer when empty): a "page" record between pages;
// on each page its tables in order, each in its font, one printed line a
// row, each cell at its column (the table's left edge plus the widths of the
// columns before it) and aligned in it by the printer's text width (left,
// right or centred; text wider than its column starts at the column); then
// the page's pictures at their places. Bar-code rows are text in their font
// ("3 of 9 Barcode"), as the control keeps them. Loading this library
// installs PrintReport as the printer of every report control.
#pragma once

#include "platform/forms/ReportControl.h"

#include <string>
#include <vector>

namespace vx::opos {

// Prints `pages` as one document on Windows printer `device`.
void PrintReport(const std::string& device, const std::vector<forms::ReportPage>& pages);

// Makes PrintReport the report controls' printer (done when the library loads;
// callable again after a test installed another).
void InstallReportPrinting();

} // namespace vx::opos
