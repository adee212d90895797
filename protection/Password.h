// The password that ends protection mode. The protection command and the command
// line's --password compare what the user typed with it, byte for byte.
#pragma once

inline constexpr const char* kPassword = "TAVRIK";
