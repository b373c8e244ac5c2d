// A text file the program edits (the hosts file), journaled as the lines a change added and
// removed instead of the whole file. Re-applying and undoing put back or take out exactly those
// lines and keep every other line, including lines the user or another program added later.
//
// A state in line form: {"lines": {"present": [entry...], "absent": [entry...]}, "final_eol":
// bool}, each entry {"line": text, "after": the nearest non-blank line above it or null,
// "blank": blank lines right above it that came and go with it}. The same entries appear in a
// change's state before and after, split by whether the file holds them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/journal/target_state.h"

namespace pellucor::journal {

// The states before and after in line form, when the lines added and removed say exactly what
// changed: writing each state onto the other file gives back the file's bytes. Nullopt when
// the line form cannot say it (binary content, lines only moved or repeated, ...).
std::optional<std::pair<json, json>> line_states(const std::string& before,
                                                 const std::string& after);

bool is_line_state(const json& state);

// A file change whose states are whole files, in line form when the line form says it exactly;
// any other change as it is.
Change in_line_form(Change change);

// The state of `recorded`'s lines in the file's bytes.
json line_state_in(const std::string& bytes, const json& recorded);

// The file's bytes with `state` laid over them: its absent lines taken out (with the blank lines
// that came with them), its present lines put back after their neighbours; every other line
// stays as it is.
std::string with_line_state(const std::string& bytes, const json& state);

// Whether the same recorded lines are present in both.
bool same_line_state(const json& a, const json& b);

// The lines a change in line form put in and took out.
struct LineEdits {
    std::vector<std::string> added;
    std::vector<std::string> removed;
};
LineEdits line_edits(const Change& change);
// Adds "lines_added" and "lines_removed" to a change's JSON for people when it is in line form.
void add_line_edits(json& item, const Change& change);

// "含所记录的 3/4 行" for people.
std::string line_state_text(const json& state);

}  // namespace pellucor::journal
