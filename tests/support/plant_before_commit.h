#pragma once
// Another process taking an output's name between the choice of the name and the commit:
// the file "planted" is written under path, once, at the moment an output is about to be
// put in place under it. The hook is removed with the object.
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "batch/existing_policy.h"

class PlantBeforeCommit {
public:
    explicit PlantBeforeCommit(const std::string& path)
    {
        SetBeforeOutputCommitHook([path](const std::string& name) {
            struct stat st;
            if (name == path && lstat(path.c_str(), &st) != 0)
                std::ofstream(path) << "planted";
        });
    }
    ~PlantBeforeCommit() { SetBeforeOutputCommitHook(nullptr); }
    PlantBeforeCommit(const PlantBeforeCommit&) = delete;
    PlantBeforeCommit& operator=(const PlantBeforeCommit&) = delete;
};
