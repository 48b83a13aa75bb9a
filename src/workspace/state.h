// The state that the windows and commands of one program run share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "workspace/file_store.h"

namespace dravik {

struct AppState {
    std::filesystem::path WinDir;       // holds the piece folder Temp
    std::filesystem::path SrcFolder;    // folder of the loaded source; outputs go there
    std::string SrcName;                // file name of the loaded source
    FileStamp SrcStamp;                 // the loaded source as it was on disk
    std::filesystem::path MergeFolder;  // folder chosen for merging
    std::string BrowseTitle;
    int16_t BrowseFlags = 0;
    int16_t CurPiece = 1;  // piece shown in the source view
};

}  // namespace dravik
