/*
 * Types the calls that find, fetch and read Workshop items. A details query is created from a list
 * of ids, sent, answered by a SteamUGCQueryCompleted call result, read by index into
 * SteamUGCDetails and then released. The m_hFile found there can be passed to UGCDownloadFn, and
 * once its call result has arrived UGCReadFn copies the content out.
 */
#pragma once
// The Workshop's part of the flat interface as this client binds it: the
// constants and one function type per bound export. Its records live beside
// the others in steamworks_flat.h. The tests' stand-in library implements
// these same declarations.
#include <cstdint>

#include "platform/steam/steamworks_flat.h"

namespace quarrion::platform::steamworks {

using PublishedFileId = std::uint64_t;
using UGCHandle = std::uint64_t;
using UGCQueryHandle = std::uint64_t;

// All 64 bits set, so a test against zero does not detect a missing file or a failed query
// creation.
inline constexpr UGCHandle ugc_handle_invalid = ~0ull;
inline constexpr UGCQueryHandle ugc_query_handle_invalid = ~0ull;

// Pass this id with sizeof(SteamUGCQueryCompleted) when fetching the result, and the next one with
// sizeof(RemoteStorageDownloadUGCResult).
inline constexpr std::int32_t callback_ugc_query_completed = 3401;
inline constexpr std::int32_t callback_remote_download_ugc_result = 1317;

// EItemState bits.
inline constexpr std::uint32_t item_state_subscribed = 1;
// The bits combine, so each is tested with a mask: 13 = 1 + 4 + 8 is an item that is subscribed
// and installed but out of date.
inline constexpr std::uint32_t item_state_legacy = 2;
inline constexpr std::uint32_t item_state_installed = 4;
inline constexpr std::uint32_t item_state_needs_update = 8;
inline constexpr std::uint32_t item_state_downloading = 16;
inline constexpr std::uint32_t item_state_download_pending = 32;

// When a file is read in several pieces, this belongs on the last one only, since it closes the
// file.
inline constexpr std::int32_t ugc_read_close = 2;  // EUGCReadAction: read, then close

using GetNumSubscribedItemsFn = std::uint32_t (*)(void*, bool include_locally_disabled);
using GetSubscribedItemsFn = std::uint32_t (*)(void*, PublishedFileId* ids, std::uint32_t max,
                                               bool include_locally_disabled);
using GetItemStateFn = std::uint32_t (*)(void*, PublishedFileId);
using GetItemInstallInfoFn = bool (*)(void*, PublishedFileId, std::uint64_t* size_on_disk,
                                      char* folder, std::uint32_t folder_size,
                                      std::uint32_t* time_stamp);
using GetItemDownloadInfoFn = bool (*)(void*, PublishedFileId, std::uint64_t* downloaded,
                                       std::uint64_t* total);
using DownloadItemFn = bool (*)(void*, PublishedFileId, bool high_priority);
using CreateQueryUGCDetailsRequestFn = UGCQueryHandle (*)(void*, PublishedFileId* ids,
                                                          std::uint32_t count);
using SendQueryUGCRequestFn = SteamAPICall (*)(void*, UGCQueryHandle);
using GetQueryUGCResultFn = bool (*)(void*, UGCQueryHandle, std::uint32_t index,
                                     SteamUGCDetails* details);
using ReleaseQueryUGCRequestFn = bool (*)(void*, UGCQueryHandle);
using UGCDownloadFn = SteamAPICall (*)(void*, UGCHandle, std::uint32_t priority);
using UGCReadFn = std::int32_t (*)(void*, UGCHandle, void* data, std::int32_t size,
                                   std::uint32_t offset, std::int32_t action);
using IsAPICallCompletedFn = bool (*)(void*, SteamAPICall, bool* failed);

}  // namespace quarrion::platform::steamworks
