#pragma once
// Libraries loaded while the program runs, for those too large to load at
// every start (OSMesa, libcurl). Each is loaded local to itself: its names
// do not join the process's, so it never takes another library's calls.
#include <initializer_list>
#include <string>

namespace platform {

// Opens `path` alone when it is given, else the first of `names` that
// loads. nullptr, with the loader's reason in `reason`, when none does.
void* OpenSharedLibrary(const char* path, std::initializer_list<const char*> names, std::string& reason);
// The address of `name` in `library`, nullptr when it has none.
void* SharedLibrarySymbol(void* library, const char* name);
void CloseSharedLibrary(void* library);

// Takes the function `name` of `library` into `out`; when it is missing, the
// first such name goes to `missing`.
template <typename F>
void TakeLibraryFunction(void* library, const char* name, F& out, std::string& missing) {
  out = reinterpret_cast<F>(SharedLibrarySymbol(library, name));
  if (out == nullptr && missing.empty()) missing = name;
}

}  // namespace platform
