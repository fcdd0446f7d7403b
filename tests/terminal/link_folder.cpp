#include "link_folder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tablica_test
{

std::string
link_directory(const std::string &dir,
               const std::vector<std::pair<std::string, std::string>> &links)
{
	const std::filesystem::path path(dir);
	std::filesystem::create_directories(path);
	// Made under a name of this process's own and renamed into place, as
	// other test processes may be doing the same.
	for (const auto &[name, target] : links) {
		auto mine = path / (name + "." + std::to_string(getpid()));
		std::error_code ignored;
		std::filesystem::remove(mine, ignored);
		std::filesystem::create_symlink(target, mine);
		std::filesystem::rename(mine, path / name);
	}
	return dir;
}

} // namespace tablica_test
