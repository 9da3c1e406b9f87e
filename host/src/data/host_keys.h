#pragma once
// Where the host's installation keys live (HKEY_LOCAL_MACHINE).
namespace mcsdk::detail {
inline constexpr const char* kHostKeyPath = "SOFTWARE\\CNC Software, Inc.";
}
