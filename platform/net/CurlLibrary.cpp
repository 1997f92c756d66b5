// CurlLibrary.cpp - the libcurl functions the HTTP transfer control calls,
// served by libcurl loaded at the first call. Linking libcurl would load it
// and the two dozen libraries it needs into every process that loads this
// library (the till and the add-in at start-up), though only a transfer
// uses it.
//
// Each function forwards to libcurl's own; the variadic option setters pass
// their one argument by the type libcurl's option number gives it.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>
#include <stdexcept>
#include <string>

// libcurl declares its option setters with an enumeration before the "...";
// its values are ints, the type va_start needs, so the warning of a promoted
// last parameter does not apply.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

#undef curl_easy_setopt
#undef curl_easy_getinfo
#undef curl_multi_setopt

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

void* Library() {
    static std::once_flag once;
    static void* handle = nullptr;
    static std::string error;
    std::call_once(once, [] {
        handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!handle) error = ::dlerror();
    });
    if (!handle) throw std::runtime_error(std::string(kLibrary) + " cannot be loaded: " + error);
    return handle;
}

// libcurl's own `name`, of the type of our forwarder `F`.
template <typename F>
F* Real(const char* name) {
    void* symbol = ::dlsym(Library(), name);
    if (!symbol) throw std::runtime_error(std::string(kLibrary) + " has no " + name);
    return reinterpret_cast<F*>(symbol);
}

#define VX_CURL_REAL(name)                                              \
    static auto* const real = Real<decltype(::name)>(#name);           \
    (void)0

// The setters' one argument, read by the type its option number gives.
template <typename Result, typename Handle, typename Option>
Result ForwardOption(Result (*real)(Handle*, Option, ...), Handle* handle, Option option, va_list args) {
    const int number = static_cast<int>(option);
    if (number < CURLOPTTYPE_OBJECTPOINT) return real(handle, option, va_arg(args, long));
    if (number < CURLOPTTYPE_FUNCTIONPOINT) return real(handle, option, va_arg(args, void*));
    if (number < CURLOPTTYPE_OFF_T) return real(handle, option, va_arg(args, void (*)()));
    if (number < CURLOPTTYPE_BLOB) return real(handle, option, va_arg(args, curl_off_t));
    return real(handle, option, va_arg(args, void*));
}

} // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    VX_CURL_REAL(curl_global_init);
    return real(flags);
}

CURL* curl_easy_init(void) {
    VX_CURL_REAL(curl_easy_init);
    return real();
}

void curl_easy_cleanup(CURL* curl) {
    VX_CURL_REAL(curl_easy_cleanup);
    real(curl);
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    VX_CURL_REAL(curl_easy_setopt);
    va_list args;
    va_start(args, option);
    const CURLcode result = ForwardOption(real, curl, option, args);
    va_end(args);
    return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    VX_CURL_REAL(curl_easy_getinfo);
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);  // every item is read through a pointer
    va_end(args);
    return real(curl, info, out);
}

const char* curl_easy_strerror(CURLcode code) {
    VX_CURL_REAL(curl_easy_strerror);
    return real(code);
}

CURLM* curl_multi_init(void) {
    VX_CURL_REAL(curl_multi_init);
    return real();
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    VX_CURL_REAL(curl_multi_cleanup);
    return real(multi);
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
    VX_CURL_REAL(curl_multi_add_handle);
    return real(multi, easy);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
    VX_CURL_REAL(curl_multi_remove_handle);
    return real(multi, easy);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
    VX_CURL_REAL(curl_multi_info_read);
    return real(multi, queued);
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
    VX_CURL_REAL(curl_multi_setopt);
    va_list args;
    va_start(args, option);
    const CURLMcode result = ForwardOption(real, multi, option, args);
    va_end(args);
    return result;
}

CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t s, int mask, int* running) {
    VX_CURL_REAL(curl_multi_socket_action);
    return real(multi, s, mask, running);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    VX_CURL_REAL(curl_slist_append);
    return real(list, text);
}

void curl_slist_free_all(curl_slist* list) {
    VX_CURL_REAL(curl_slist_free_all);
    real(list);
}

} // extern "C"
