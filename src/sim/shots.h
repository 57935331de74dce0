// The runner's shots folder: this run's NN-STAGE files only, each written whole or not at all.
#pragma once

#include <functional>
#include <string>

namespace sim {

// Creates dir (parents included) and removes the NN-STAGE.png/.txt/.attr files an earlier run
// left there; nothing else in it is touched. On failure error says why in one line.
bool prepare_shots_folder(const std::string& dir, std::string& error);

// dir joined with name, with one slash between them.
std::string shot_path(const std::string& dir, const std::string& name);

// Writes a file of the folder through a temporary in it, renamed into place: a link at the final
// name is replaced, never followed, and a failure leaves nothing behind. write fills the path it
// is given and says whether it succeeded.
bool write_shot(const std::string& dir, const std::string& name,
                const std::function<bool(const std::string& path)>& write, std::string& error);

bool write_shot_text(const std::string& dir, const std::string& name, const std::string& text,
                     std::string& error);

}  // namespace sim
