// The calls of the desktop interface about processes and files: the launch through the shell,
// process handles, named objects, the last error, and the settings file read through the profile
// API or whole. Each goes to the Windows call of the same name.
#include "win32/Win32Backend.h"

#include <string>

#include "win32/Native.h"
#include "win32/WinApi.h"

namespace win32 {

static_assert(sizeof(void*) != 4 || sizeof(::SHELLEXECUTEINFOW) == os::SHELLEXECUTEINFO_SIZE,
              "the portable launch record carries the 32-bit size");

bool Win32Backend::ShellExecuteExW(os::SHELLEXECUTEINFOW* info) {
  // The native record with its native size; the portable one keeps the size it was given.
  ::SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  sei.fMask = info->fMask;
  sei.hwnd = H(info->hwnd);
  sei.lpVerb = W(info->lpVerb);
  sei.lpFile = W(info->lpFile);
  sei.lpParameters = W(info->lpParameters);
  sei.lpDirectory = W(info->lpDirectory);
  sei.nShow = info->nShow;
  sei.hInstApp = reinterpret_cast<HINSTANCE>(info->hInstApp);
  sei.hProcess = NativeHandle(info->hProcess);
  // The shell's error box runs a modal loop on this thread.
  bool ok = ::ShellExecuteExW(&sei) != FALSE;
  info->fMask = sei.fMask;
  info->hwnd = ToOs(sei.hwnd);
  info->nShow = sei.nShow;
  info->hInstApp = reinterpret_cast<std::intptr_t>(sei.hInstApp);
  info->hProcess = ToOs(sei.hProcess);
  RethrowPending();
  return ok;
}

os::HANDLE Win32Backend::OpenProcess(os::DWORD access, bool inheritHandle, os::DWORD processId) {
  return ToOs(::OpenProcess(access, inheritHandle ? TRUE : FALSE, processId));
}

os::HANDLE Win32Backend::GetCurrentProcess() { return ToOs(::GetCurrentProcess()); }

bool Win32Backend::OpenProcessToken(os::HANDLE process, os::DWORD desiredAccess, os::HANDLE* token) {
  HANDLE h = nullptr;
  if (::OpenProcessToken(NativeHandle(process), desiredAccess, &h) == FALSE) return false;
  *token = ToOs(h);
  return true;
}

bool Win32Backend::GetTokenInformation(os::HANDLE token, os::UINT infoClass, os::DWORD* integrityLevel) {
  if (infoClass != os::TokenIntegrityLevel) return false;
  // A label is one SID of a few sub-authorities; before Vista the class does not exist and the call fails.
  alignas(TOKEN_MANDATORY_LABEL) unsigned char buffer[64];
  DWORD size = 0;
  if (::GetTokenInformation(NativeHandle(token), ::TokenIntegrityLevel, buffer, sizeof buffer, &size) == FALSE)
    return false;
  const PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
  const UCHAR count = *::GetSidSubAuthorityCount(sid);
  if (count == 0) return false;
  *integrityLevel = *::GetSidSubAuthority(sid, count - 1u);
  return true;
}

bool Win32Backend::GetExitCodeProcess(os::HANDLE process, os::DWORD* exitCode) {
  DWORD code = 0;
  if (::GetExitCodeProcess(NativeHandle(process), &code) == FALSE) return false;
  if (exitCode != nullptr) *exitCode = code;
  return true;
}

bool Win32Backend::TerminateProcess(os::HANDLE process, os::UINT exitCode) {
  return ::TerminateProcess(NativeHandle(process), exitCode) != FALSE;
}

bool Win32Backend::CloseHandle(os::HANDLE handle) { return ::CloseHandle(NativeHandle(handle)) != FALSE; }

os::HANDLE Win32Backend::CreateMutexA(void*, bool initialOwner, const char* name) {
  // Default security: the object is the user's own, as the session's name asks.
  return ToOs(::CreateMutexA(nullptr, initialOwner ? TRUE : FALSE, name));
}

// Nothing runs between the call the program made and this one: the error is still that call's.
os::DWORD Win32Backend::GetLastError() { return ::GetLastError(); }

os::DWORD Win32Backend::GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                                 char* buffer, os::DWORD size, const char* fileName) {
  return ::GetPrivateProfileStringA(section, key, defaultValue, buffer, size, fileName);
}

os::FileRead Win32Backend::ReadWholeFile(const char16_t* path, std::size_t maxBytes, std::string* bytes) {
  // Notepad or an editor may hold the file open while the program starts.
  const HANDLE file = ::CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return os::FileRead::None;
  LARGE_INTEGER size{};
  // A pipe or a device is no settings file, and its end may never come.
  bool ok = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &size) != FALSE && size.QuadPart >= 0;
  const bool tooLarge = ok && static_cast<unsigned long long>(size.QuadPart) > maxBytes;
  ok = ok && !tooLarge;
  if (ok) {
    bytes->assign(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    ok = bytes->empty() || ::ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) != FALSE;
    if (ok) bytes->resize(read);  // it may have shrunk meanwhile
  }
  ::CloseHandle(file);
  return ok ? os::FileRead::Read : tooLarge ? os::FileRead::TooLarge : os::FileRead::None;
}

}  // namespace win32
