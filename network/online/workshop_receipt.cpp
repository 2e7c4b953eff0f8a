// The publication receipt's writer: the document from the published
// project's file facts, written to an exclusive, synced temporary sibling and
// renamed over the receipt.
#include "network/online/workshop_receipt.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "network/online/emberline_workshop_project.h"
#include "network/online/ugc_publication_receipt.h"
#include "updater/file_descriptor.h"

namespace quarrion::network {

namespace {

namespace fs = std::filesystem;
namespace receipt_format = ugc_publication_receipt;

std::string receipt_text(const EmberlineWorkshopProject& project, const std::string& url) {
    nlohmann::json files = nlohmann::json::array();
    for (const EmberlineWorkshopFile& file : project.files)
        files.push_back({{receipt_format::key_filename, file.filename},
                         {receipt_format::key_size, static_cast<std::uint64_t>(file.bytes.size())},
                         {receipt_format::key_modified_ticks, file.modified_ticks},
                         {receipt_format::key_sha256, file.sha256}});
    // nlohmann's objects keep their keys sorted, as the format wants.
    const nlohmann::json document = {{receipt_format::key_version, receipt_format::version},
                                     {receipt_format::key_url, url},
                                     {receipt_format::key_files, std::move(files)}};
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
}

bool write_receipt_text(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

bool save_workshop_receipt(const fs::path& folder, const std::string& identifier,
                           const EmberlineWorkshopProject& project, const std::string& url,
                           std::optional<std::uint32_t> temporary_number) {
    try {
        std::error_code error;
        const fs::path root = fs::canonical(folder, error);
        if (error) return false;
        const fs::path target = root / (identifier + std::string(receipt_format::file_suffix));
        if (fs::is_symlink(fs::symlink_status(target, error))) return false;
        const fs::path temporary = target.string() + "." +
                                   std::to_string(temporary_number.value_or(randombytes_random())) +
                                   ".tmp";
        const std::string text = receipt_text(project, url);
        // Created exclusively, so a name that exists in any form (a stale
        // temporary, a link planted there) is never written through.
        updater::FileDescriptor fd(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd.valid()) return false;
        // Synced before the rename: a crash leaves the old receipt or the
        // whole new one, never an empty file.
        const bool written = write_receipt_text(fd.get(), text) && ::fsync(fd.get()) == 0;
        if (!fd.reset() || !written) {
            ::unlink(temporary.c_str());
            return false;
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            ::unlink(temporary.c_str());
            return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace quarrion::network
