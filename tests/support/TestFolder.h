/*
 * Gives a test its own directory for as long as the object lives, with File building the names
 * inside it.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

// A fresh folder under the system's temporary folder, removed with its content.
class TestFolder {
public:
    TestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lcdpage-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so path_ can be set only afterwards.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a folder for the test");
        path_ = pattern;
    }
    // A copy's destructor would remove the folder while the other still uses it.
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder() { std::filesystem::remove_all(path_); }

    // Creates nothing; an absolute name would replace the folder's path.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};
