/*
 * Saves measurements as JSON files named by id, loads them back and picks one by reference. Ids
 * begin with the date and time, so sorting them as text in descending order puts the newest first.
 * That order decides which files are removed after a save, and load_measurements passes it on to
 * find_measurement, whose searches stop at the first match. Save errors come back as text, while
 * files that cannot be loaded become notes.
 */
#include "core/measure/measurement_store.h"

#include <algorithm>

#include "core/cleanup/history_file.h"
#include "core/journal/change_journal.h"
#include "core/shell/data_folder.h"

namespace pellucor::measure {

namespace {

std::string file_of(const std::string& folder, const std::string& id) {
    return folder + "\\" + id + ".json";
}

// "2026-12-16 07:15:00" → "20261216-071500".
std::string stamp_of(const std::string& time) {
    std::string digits;
    for (char c : time) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    // The first eight digits are the date and the rest the time. substr throws std::out_of_range
    // if the time holds fewer than eight digits.
    return digits.substr(0, 8) + "-" + digits.substr(8);
}

// Ids are the names of the .json files without that ending, newest first. A folder that cannot be
// listed counts as empty.
std::vector<std::string> saved_ids(platform::Platform& platform, const std::string& folder) {
    std::vector<std::string> ids;
    const auto entries = platform.files().list_folder(folder);
    if (!entries)
        return ids;
    for (const platform::FileEntry& entry : *entries) {
        if (entry.kind == platform::FileKind::file && entry.name.ends_with(".json"))
            ids.push_back(entry.name.substr(0, entry.name.size() - 5));
    }
    // Sorting through reverse iterators leaves the vector in descending order.
    std::sort(ids.rbegin(), ids.rend());
    return ids;
}

// Takes the first run of the listing as the newest, so it depends on load_runs putting that one
// first. Without runs the result is null.
json newest_run(platform::Platform& platform) {
    const journal::JournalListing listing = journal::load_runs(platform);
    if (listing.runs.empty())
        return nullptr;
    const journal::Run& run = listing.runs.front();
    return {{"id", run.id}, {"time", run.time}, {"origin", run.origin}};
}

// A measurement saved when there was no run yields an empty string. That sorts before any nonempty
// run id, so "before:RUN" can match such a measurement.
std::string run_of(const Measurement& m) {
    return m.journal_run.is_object() ? m.journal_run.value("id", "") : "";
}

}  // namespace

std::variant<Measurement, std::string> save_measurement(platform::Platform& platform,
                                                        Measurement m) {
    const auto folder = core::data_path(platform, kMeasurementsFolder);
    if (!folder)
        return "无法保存测量：" + folder.error().text;
    if (auto made = platform.files().create_folders(*folder); !made)
        return "无法保存测量：" + made.error().text;
    m.time = core::history_time_now(platform);
    m.journal_run = newest_run(platform);
    std::vector<std::string> ids = saved_ids(platform, *folder);
    const std::string stamp = stamp_of(m.time);
    int sequence = 1;
    // Measurements saved within the same second share a stamp, so the suffix counts up from 01
    // until the id is unused: with -01 and -02 present, the new one gets -03.
    while (std::find(ids.begin(), ids.end(),
                     stamp + "-" + (sequence < 10 ? "0" : "") + std::to_string(sequence)) !=
           ids.end())
        ++sequence;
    m.id = stamp + "-" + (sequence < 10 ? "0" : "") + std::to_string(sequence);
    // With the replace handler, invalid UTF-8 in a field is written as replacement characters; the
    // default handler would make dump throw.
    if (auto written = platform.files().write_file(
            file_of(*folder, m.id),
            measurement_to_json(m).dump(-1, ' ', false, json::error_handler_t::replace));
        !written)
        return "无法保存测量：" + written.error().text;
    // Old files are removed only after the new one is written, so a failed write costs no saved
    // measurement. The new id is counted too: with 100 files already there, the list has 101 ids
    // and the one at index 100, the oldest, goes. Removal results are ignored, so the save still
    // succeeds if a file stays behind.
    ids.push_back(m.id);
    std::sort(ids.rbegin(), ids.rend());
    for (std::size_t i = kMaxMeasurements; i < ids.size(); ++i)
        platform.files().remove_file(file_of(*folder, ids[i]));
    return m;
}

MeasurementListing load_measurements(platform::Platform& platform) {
    MeasurementListing listing;
    const auto folder = core::data_path(platform, kMeasurementsFolder);
    if (!folder)
        return listing;
    for (const std::string& id : saved_ids(platform, *folder)) {
        const auto bytes = platform.files().read_file(file_of(*folder, id));
        if (!bytes) {
            listing.notes.push_back(id + "：" + bytes.error().text);
            continue;
        }
        // The try block covers a single file, so a damaged one becomes a note and loading goes on
        // with the next.
        try {
            Measurement m = measurement_from_json(json::parse(*bytes));
            // The id inside must equal the file name, because both retention and lookup work by
            // id. The throw is caught just below and turned into a note.
            if (m.id != id)
                throw std::invalid_argument("编号与文件名不符");
            listing.measurements.push_back(std::move(m));
        } catch (const std::exception& e) {
            listing.notes.push_back(id + "：无法读取（" + e.what() + "）");
        }
    }
    return listing;
}

std::variant<Measurement, std::string> find_measurement(const MeasurementListing& listing,
                                                        const std::string& reference) {
    const auto& all = listing.measurements;
    const auto first = [&](auto matches) -> const Measurement* {
        const auto at = std::find_if(all.begin(), all.end(), matches);
        return at == all.end() ? nullptr : &*at;
    };
    const Measurement* found = nullptr;
    if (reference == "latest") {
        found = all.empty() ? nullptr : &all.front();
    } else if (reference.starts_with("before:")) {
        const std::string run = reference.substr(7);
        // Run ids are compared as text, which gives the right answer only while they sort by time.
        // As the list is newest first, the first match is the latest measurement taken under an
        // earlier run.
        found = first([&](const Measurement& m) { return run_of(m) < run; });
    } else if (reference.starts_with("after:")) {
        const std::string run = reference.substr(6);
        found = first([&](const Measurement& m) { return run_of(m) == run; });
    } else {
        found = first([&](const Measurement& m) { return m.id == reference; });
    }
    if (!found)
        return "找不到测量: " + reference;
    // Returns a copy, so the result stays valid after the listing is gone.
    return *found;
}

}  // namespace pellucor::measure
