/*
 * Works on paths purely as text, without touching the disk: it recognises drives and separators,
 * brings a path to one spelling and takes the name off its end. canonicalPath() copies the drive
 * and a leading separator first, then collects the components on a stack so that ".." can take
 * back the last one.
 */
#include "base/system_path.h"

#include <vector>

namespace wexpost {
namespace {

bool isDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

bool hasDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0]);
}

std::string canonicalPath(std::string_view path) {
    std::string canonical;
    std::size_t at = 0;
    if (hasDrive(path)) {
        canonical.append(path.substr(0, 2));
        at = 2;
    }
    if (at < path.size() && isPathSeparator(path[at])) {
        canonical.push_back('\\');
        ++at;
    }

    std::vector<std::string_view> components;
    while (at <= path.size()) {
        std::size_t end = at;
        while (end < path.size() && !isPathSeparator(path[end])) ++end;
        const std::string_view component = path.substr(at, end - at);
        if (component == "..") {
            // On an empty stack the ".." just vanishes, in relative paths too: "..\a" becomes "a".
            if (!components.empty()) components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        at = end + 1;
    }

    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) canonical.push_back('\\');
        canonical.append(components[i]);
    }
    return canonical;
}

// A path that ends in a separator gives an empty name.
std::string_view baseName(std::string_view path) {
    const std::size_t separator = path.find_last_of("\\/:");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace wexpost
