#include "platform/api/SharedLibrary.h"

#include <dlfcn.h>

namespace brainlure {

SharedLibrary::SharedLibrary(const std::string& file) : file_(file) {
    // Never closed: the library's own threads and exit handlers may outlive any one user.
    handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        error_ = why ? why : file + ": cannot be opened";
    }
}

void* SharedLibrary::find(const char* name) {
    if (!handle_) return nullptr;
    void* found = ::dlsym(handle_, name);
    if (!found && error_.empty()) error_ = file_ + " has no " + name;
    return found;
}

}  // namespace brainlure
