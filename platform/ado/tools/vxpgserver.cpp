// vxpgserver - a private PostgreSQL server for what starts one from outside
// (the demo's store on a server): the tests' server (PgTestServer) in a
// folder the caller names, served until the program's standard input ends
// or the program is stopped, then stopped and removed.
//
// Prints, once the server takes connections, one line each:
//   socket DIR      the folder of its local socket (DIR/run)
//   port N          the port (it names the socket, and is the loopback port)
//   loopback HOST   with --loopback: the address it also listens on
//   ready
// and "stopped" once it stopped it. A start that fails is told on standard
// error and ends the program with status 1.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/ado/testing/PgTestServer.h"
#include "platform/args/ArgumentReader.h"

namespace {

constexpr const char* kUsage = "usage: vxpgserver --folder DIR [--loopback]\n"
                               "       vxpgserver --help\n";
constexpr const char* kHelp =
    "Starts a private PostgreSQL server in DIR (made anew: it must be missing or empty), listening on a\n"
    "local socket in DIR/run only and, with --loopback, on a free port of 127.0.0.1 too. Run by root,\n"
    "the server runs as the user \"nobody\", which must be able to pass through the folders above DIR.\n"
    "The role vx_admin reaches it through the socket without a password; every other role signs in\n"
    "with its password. Serves until standard input ends or SIGINT, SIGTERM or SIGHUP comes, then\n"
    "stops the server and removes DIR.\n";

// Waits until standard input ends or one of `signals` comes.
void ServeUntilStopped(const sigset_t& signals) {
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {signalFd, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, signalFd < 0 ? 1 : 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[1].revents) break;
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0) continue;  // what is written to it is not read
            if (n < 0 && errno == EINTR) continue;
            break;
        }
    }
    if (signalFd >= 0) ::close(signalFd);
}

} // namespace

int main(int argc, char** argv) {
    vx::ado::testing::PgServerOptions options;
    vx::args::ArgumentReader reader("vxpgserver", kUsage, kHelp);
    reader.Text("--folder", &options.folder).Flag("--loopback", &options.loopback).NoEmptyValues();
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (options.folder.empty()) return reader.Refuse("--folder names the server's folder");
    // Held back from here on, so that a stop asked for during the start
    // stops the server once it is up; the server's programs take them again.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    std::unique_ptr<vx::ado::testing::PgTestServer> server;
    try {
        server = std::make_unique<vx::ado::testing::PgTestServer>(options);
    } catch (const std::exception& e) {
        std::cerr << "vxpgserver: " << e.what() << "\n";
        return 1;
    }
    const vx::ado::PgAddress socket = server->Address();
    std::cout << "socket " << socket.host << "\n" << "port " << socket.port << "\n";
    if (options.loopback) std::cout << "loopback " << server->LoopbackAddress().host << "\n";
    std::cout << "ready" << std::endl;
    ServeUntilStopped(signals);
    server.reset();
    std::cout << "stopped" << std::endl;
    return 0;
}
