// Screenshot.cpp - PNG pictures of the screen or of one window, read back
// from the X server (XGetImage of the root window, so a window shows as it
// does on the screen, with whatever lies over it) and written with libpng.
#include "platform/forms/window/Backend.h"

#include "platform/forms/MessageQueue.h"
#include "platform/forms/window/Core.h"
#include "platform/vb/Windows1252.h"

#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <FL/Fl.H>
#include <FL/x.H>

namespace vx::forms::window {

namespace {

// One channel of a pixel by its visual mask, scaled to 8 bits.
unsigned Channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
}

void MakeFolders(const std::filesystem::path& folder) {
    if (folder.empty() || std::filesystem::exists(folder)) return;
    MakeFolders(folder.parent_path());
    ::mkdir(folder.c_str(), 0700);
}

// Writes `rgb` (w*h*3 bytes) to `file`; false on a libpng failure. Holds no
// object with a destructor: libpng reports errors by longjmp.
bool WritePng(FILE* file, const unsigned char* rgb, int w, int h) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool Screenshot(const std::filesystem::path& png, const std::string& windowName) {
    FormsFace& face = FormsFace::Get();
    if (!face.Started() || !face.Queue().OnOwnerThread()) return false;
    // What is pending is painted first, and the server has drawn it.
    face.Sync();
    XSync(fl_display, False);
    const int screenW = DisplayWidth(fl_display, fl_screen), screenH = DisplayHeight(fl_display, fl_screen);
    int x = 0, y = 0, w = screenW, h = screenH;
    if (!windowName.empty()) {
        bool found = false;
        for (const WindowInfo& info : AllWindows()) {
            if (vb::EqualNoCase1252(info.name, windowName)) {
                x = info.x, y = info.y, w = info.w, h = info.h;
                found = true;
            }
        }
        if (!found) return false;
        const int right = std::min(x + w, screenW), bottom = std::min(y + h, screenH);
        x = std::max(x, 0), y = std::max(y, 0);
        w = right - x, h = bottom - y;
    }
    if (w <= 0 || h <= 0) return false;
    XImage* image = XGetImage(fl_display, RootWindow(fl_display, fl_screen), x, y, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) return false;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    std::size_t at = 0;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const unsigned long pixel = XGetPixel(image, col, row);
            rgb[at++] = static_cast<unsigned char>(Channel(pixel, image->red_mask));
            rgb[at++] = static_cast<unsigned char>(Channel(pixel, image->green_mask));
            rgb[at++] = static_cast<unsigned char>(Channel(pixel, image->blue_mask));
        }
    }
    XDestroyImage(image);
    face.ServeQueuedEvents();
    MakeFolders(png.parent_path());
    const int fd = ::open(png.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        return false;
    }
    const bool written = WritePng(file, rgb.data(), w, h);
    return std::fclose(file) == 0 && written;
}

} // namespace vx::forms::window
