/*
 * Looks for an hci* entry in the bluetooth class of a class folder, and answers true whenever it
 * cannot be certain there is none.
 */
#include "helper/adapter_presence.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

bool kernel_may_have_bluetooth_adapter(const std::string &class_folder)
{
    struct stat folder;
    if (stat(class_folder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return true;
    const std::unique_ptr<DIR, int (*)(DIR *)> bluetooth(opendir((class_folder + "/bluetooth").c_str()), closedir);
    // A missing bluetooth folder means no adapter; any other open error keeps the answer at true.
    if (!bluetooth)
        return errno != ENOENT;
    while (const dirent *entry = readdir(bluetooth.get())) {
        if (std::strncmp(entry->d_name, "hci", 3) == 0)
            return true;
    }
    return false;
}
