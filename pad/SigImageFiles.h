// The signature writers for published image formats, and the choice of
// writer by a file name's extension.
//
// Exports `SaveSignatureFile`, `WriteSignatureBmp`, `WriteSignatureDib`,
// `WriteSignaturePcx`, `WriteSignatureTiff`, `WriteSignaturePcl`,
// `WriteSignaturePls`, `WriteSignatureCgm`, `WriteSignatureEps` and
// `WriteSignatureWmf`.
//
// Raster formats are made from a one-bit rendering (SigRender.h): BMP and
// PCX at the screen's resolution, DIB and TIFF at the signature's own
// (the smaller of its two resolutions), PCL at 300 and the ESC/P columns at
// 60 by 90 dots per inch. Colour tables hold the ink as entry 0 and the
// background as entry 1, and raster bits are written inverted so that ink
// carries index 0. File names are Windows path texts mapped into the root.
// Each writer creates its file anew and returns 1 when it wrote it, else 0;
// a writer may change the signature's scales for the write and puts them
// back.
#pragma once

#include <string_view>

#include "pad/SigImage.h"

namespace vx::pad {

// Picks the writer by the extension (its dot and at most three more
// characters, any case): .SIG .CMP .NLC .PCX .BMP .DIB .CGM .EPS .PCL .PLS
// .TIF .TXT .WMF .MF. 0 when none matches.
int SaveSignatureFile(SigImage* sig, std::string_view fileName);

int WriteSignatureBmp(SigImage* sig, std::string_view fileName);
int WriteSignatureDib(SigImage* sig, std::string_view fileName);
int WriteSignaturePcx(SigImage* sig, std::string_view fileName);
int WriteSignatureTiff(SigImage* sig, std::string_view fileName);
int WriteSignaturePcl(SigImage* sig, std::string_view fileName);
int WriteSignaturePls(SigImage* sig, std::string_view fileName);
int WriteSignatureCgm(SigImage* sig, std::string_view fileName);
int WriteSignatureEps(SigImage* sig, std::string_view fileName);
// With the 22-byte placeable header when `placeable` is set (.WMF).
int WriteSignatureWmf(SigImage* sig, std::string_view fileName, int placeable);

}  // namespace vx::pad
