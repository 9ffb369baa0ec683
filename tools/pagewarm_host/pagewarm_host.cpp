// Host for libpreload, as the system runs it: init hands over the "pagewarm"
// control socket, the host loads the library and runs pagewarm_main(NULL) on
// a thread of its own for the life of the process.
//
//   pagewarm_host serve LIBRARY          run the service (until it ends)
//   pagewarm_host send TEXT              send one command and wait for the close
//   pagewarm_host setprop KEY VALUE      set a property under the root
//   pagewarm_host getprop KEY            print a property
//   pagewarm_host --help
//
// Paths resolve under VENDOR_ROOT. Exit codes: 0 done, 1 failed (with a one-line reason), 2 bad
// arguments (with the usage text).
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <cutils/properties.h>

#include "init_socket.h"

namespace {

constexpr char kSocketName[] = "pagewarm";

constexpr char kUsage[] =
    "usage: pagewarm_host serve LIBRARY      load libpreload and serve the \"pagewarm\" socket\n"
    "       pagewarm_host send TEXT          send one command to the socket\n"
    "       pagewarm_host setprop KEY VALUE  set a property\n"
    "       pagewarm_host getprop KEY        print a property\n"
    "Commands: \"iop_start <pid> <package> <code path> true|false\", \"iop_record <package>\".\n";

int Usage(const char* reason) {
    fprintf(stderr, "pagewarm_host: %s\n%s", reason, kUsage);
    return 2;
}

int Serve(const char* library) {
    if (pagewarm_host::PublishControlSocket(kSocketName) < 0) {
        perror("pagewarm_host: control socket");
        return 1;
    }
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        fprintf(stderr, "pagewarm_host: %s\n", dlerror());
        return 1;
    }
    using Entry = void* (*)(void*);
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "pagewarm_main"));
    if (entry == nullptr) {
        fprintf(stderr, "pagewarm_host: pagewarm_main not found\n");
        return 1;
    }
    pthread_t thread;
    if (pthread_create(&thread, nullptr, entry, nullptr) != 0) {
        perror("pagewarm_host: thread");
        return 1;
    }
    pthread_join(thread, nullptr);
    fprintf(stderr, "pagewarm_host: pagewarm_main returned\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage("no command given");
    std::string mode = argv[1];
    if ((mode == "--help" || mode == "-h") && argc == 2) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (mode == "serve" && argc == 3) return Serve(argv[2]);
    if (mode == "send" && argc == 3) {
        std::string text = argv[2];
        if (pagewarm_host::SendCommand(kSocketName, static_cast<int>(text.size()), text) != 0) {
            fprintf(stderr, "pagewarm_host: cannot send to the \"%s\" socket: %s\n", kSocketName,
                    strerror(errno));
            return 1;
        }
        return 0;
    }
    if (mode == "setprop" && argc == 4) {
        if (property_set(argv[2], argv[3]) != 0) {
            fprintf(stderr, "pagewarm_host: cannot set %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (mode == "getprop" && argc == 3) {
        char value[PROPERTY_VALUE_MAX];
        property_get(argv[2], value, "");
        printf("%s\n", value);
        return 0;
    }
    const bool known = mode == "serve" || mode == "send" || mode == "setprop" || mode == "getprop";
    return Usage(known ? "wrong number of arguments" : "unknown command");
}
