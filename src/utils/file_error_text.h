#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace ferrolume {

// What the user reads for a failed file operation: a Spanish sentence with
// the path for the common causes (no space, permission denied, read-only
// file system, name too long, not found, a file where a folder should be,
// input/output error); for any other cause the path followed by the system's
// own text.
std::string file_error_text(const std::error_code& code, const std::filesystem::path& path);
std::string file_error_text(const std::filesystem::filesystem_error& error);

// The text to show for any error: file_error_text for a file-system error,
// the error's own message otherwise.
std::string user_error_text(const std::exception& error);
// The same for a failure carried between threads or kept for a summary;
// "error desconocido." for what is not a std::exception.
std::string user_error_text(const std::exception_ptr& failure);

// A file-system error whose message is file_error_text. It is still a
// std::filesystem::filesystem_error with the same code and paths, so every
// caller that tells errors apart by kind or code keeps working.
class FileSystemError : public std::filesystem::filesystem_error {
  public:
    FileSystemError(const std::string& operation, const std::filesystem::path& path,
                    std::error_code code);
    FileSystemError(const std::string& operation, const std::filesystem::path& path1,
                    const std::filesystem::path& path2, std::error_code code);
    // With a message of the caller's own, for causes no error code names.
    FileSystemError(const std::string& operation, const std::filesystem::path& path,
                    std::error_code code, std::string message);
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

}  // namespace ferrolume
