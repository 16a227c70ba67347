// The two kinds of RegistryOrigin (Fetch.h): an address and a folder.
#pragma once

#include "Fetch.h"

#include <memory>
#include <string>

// The files under base, an http:// or https:// address (its user and password, if any, go to the
// server only).
std::unique_ptr<RegistryOrigin> AddressOrigin(const std::string &base,
                                              const FetchSettings &settings);

// The files of a folder, by the names the IEEE publishes them under (a browser keeps them).
std::unique_ptr<RegistryOrigin> FolderOrigin(const std::string &folder,
                                             const FetchSettings &settings);
