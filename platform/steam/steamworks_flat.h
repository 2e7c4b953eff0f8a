/*
 * Gives the client typed C++ access to Steam's C interface, so that addresses looked up at run
 * time can be called as ordinary functions. To take callbacks, a caller runs a frame on the pipe,
 * fetches one CallbackMsg at a time, reads m_pubParam as the record that m_iCallback selects, and
 * frees the message before fetching the next. Functions that return a SteamAPICall finish later,
 * and their result is copied into a record whose size and callback id must both match. The
 * static_asserts pin this side's layouts, since the compiler cannot compare them with the loaded
 * library.
 */
#pragma once
// The Steamworks flat interface as this client binds it at run time: the
// records it reads and writes, the constants it passes, and one function type
// per bound export. Layouts follow the library's on this platform: callback
// and call-result records are packed to 4 bytes. The stand-in library the
// tests load is built from the same declarations.
#include <cstddef>
#include <cstdint>

namespace quarrion::platform::steamworks {

using HSteamPipe = std::int32_t;
using HSteamUser = std::int32_t;
using SteamAPICall = std::uint64_t;
using HSteamNetConnection = std::uint32_t;
using HSteamListenSocket = std::uint32_t;
using HSteamNetPollGroup = std::uint32_t;
using EResult = std::int32_t;

inline constexpr std::int32_t init_ok = 0;  // SteamAPI_InitFlat success
// The init function takes a bare char pointer and no length, so the caller's buffer must hold this
// many bytes. The reason for a failed start is written there as text.
inline constexpr std::size_t init_message_size = 1024;
// Success is 1 here but 0 in init_ok, so the two kinds of result cannot share one test.
inline constexpr EResult result_ok = 1;
// The value of m_eAvail once relay access is ready. Lower values, negatives included, mean that it
// is not set up yet or has failed.
inline constexpr std::int32_t availability_current = 100;

// These ids arrive in m_iCallback and decide which record m_pubParam points to; a wrong number
// would make one record be read as another.
inline constexpr std::int32_t callback_overlay_activated = 331;
inline constexpr std::int32_t callback_lobby_join_requested = 333;
inline constexpr std::int32_t callback_rich_presence_join_requested = 337;
// Announces the end of an asynchronous call. The result itself must be fetched with
// GetAPICallResultFn, under the id of the result's own record and not under 703.
inline constexpr std::int32_t callback_call_completed = 703;
inline constexpr std::int32_t callback_new_url_launch_parameters = 1014;
// Its record is SteamNetConnectionStatusChangedCallback, the same one that a StatusChangedFunction
// receives when it is installed as a connection option.
inline constexpr std::int32_t callback_connection_status_changed = 1221;

// Goes with config_type_int32 and counts milliseconds: 10000 gives a new connection ten seconds to
// be established.
inline constexpr std::int32_t config_timeout_initial = 24;
// Goes with config_type_pointer; the function's address is stored in the option's pointer member.
inline constexpr std::int32_t config_connection_status_changed = 201;
// The type number must agree with the union member that was filled, since the library reads the
// data by it.
inline constexpr std::int32_t config_type_int32 = 1;
inline constexpr std::int32_t config_type_pointer = 5;

// Marks steam_id as the union member in use. The size field is then 8, the length of the id, and
// not the union's 128.
inline constexpr std::int32_t identity_type_steam_id = 16;

inline constexpr std::int32_t state_none = 0;
inline constexpr std::int32_t state_connecting = 1;
inline constexpr std::int32_t state_finding_route = 2;
inline constexpr std::int32_t state_connected = 3;
// In this state and the next the connection is over, but its handle stays allocated until
// CloseConnectionFn is called on it.
inline constexpr std::int32_t state_closed_by_peer = 4;
inline constexpr std::int32_t state_problem_detected_locally = 5;

// Send flags are bits. Unreliable is 0 and no-Nagle is 1, so this value sends at once instead of
// waiting to fill a packet.
inline constexpr std::int32_t send_unreliable_no_nagle = 1;
// Small reliable messages may be held briefly to be joined with others; adding the no-Nagle bit, 8
// | 1 = 9, drops that wait.
inline constexpr std::int32_t send_reliable = 8;

inline constexpr std::int32_t lobby_type_friends_only = 1;
inline constexpr std::int32_t lobby_distance_worldwide = 3;
// The same flag must go to GetFriendCountFn and GetFriendByIndexFn, because an index counts within
// the list that the flag selects.
inline constexpr std::int32_t friend_flag_immediate = 4;

#pragma pack(push, 4)
// Packed like the records that embed it, so that it is never misaligned there.
struct SteamNetworkingIdentity {
    // A plain declaration zeroes type and size but leaves the union unset, so the id has to be
    // written along with them.
    std::int32_t type = 0;
    std::int32_t size = 0;
    union {
        std::uint64_t steam_id;
        std::uint8_t bytes[128];
    };
};
// 4 + 4 + 128 bytes. Packing lowers the alignment from 8 to 4 without moving a member, and the
// status callback needs that: its identity starts at byte 4.
static_assert(sizeof(SteamNetworkingIdentity) == 136);
static_assert(offsetof(SteamNetworkingIdentity, steam_id) == 8);
#pragma pack(pop)

#pragma pack(push, 1)
struct SteamNetworkingIPAddr {
    std::uint8_t ipv6[16];  // IPv4 as ::ffff:a.b.c.d
    std::uint16_t port;     // host byte order
};
#pragma pack(pop)
static_assert(sizeof(SteamNetworkingIPAddr) == 18);

struct SteamNetworkingConfigValue {
    std::int32_t value;
    std::int32_t data_type;
    union {
        std::int32_t int32;
        std::int64_t int64;
        float float_value;
        const char* string;
        void* pointer;
    } data;
};
// The union starts at byte 8 and takes 8 bytes whichever member is used, so options lie 16 bytes
// apart in the array passed with option_count.
static_assert(sizeof(SteamNetworkingConfigValue) == 16);

struct SteamNetworkingMessage;
using MessageFunction = void (*)(SteamNetworkingMessage*);

// The receive functions fill an array of pointers to these. Each message must be released once,
// and its payload read or copied before that, because m_pData dies with it.
struct SteamNetworkingMessage {
    void* m_pData;
    std::int32_t m_cbSize;
    HSteamNetConnection m_conn;
    SteamNetworkingIdentity m_identityPeer;
    std::int64_t m_nConnUserData;
    std::int64_t m_usecTimeReceived;
    std::int64_t m_nMessageNumber;
    MessageFunction m_pfnFreeData;
    MessageFunction m_pfnRelease;
    std::int32_t m_nChannel;
    std::int32_t m_nFlags;
    std::int64_t m_nUserData;
    std::uint16_t m_idxLane;
    std::uint16_t pad;
};
// This record has the default alignment: a pointer and a 4-byte size put m_conn at 8 + 4 = 12, and
// the identity then runs from 16 to 152.
static_assert(offsetof(SteamNetworkingMessage, m_conn) == 12);
static_assert(offsetof(SteamNetworkingMessage, m_pfnRelease) == 184);

#pragma pack(push, 4)

struct CallbackMsg {
    HSteamUser m_hSteamUser;
    std::int32_t m_iCallback;
    // Belongs to the library and is good until FreeLastCallbackFn, so whatever is needed longer
    // must be copied out.
    std::uint8_t* m_pubParam;
    std::int32_t m_cubParam;
};
// 4 + 4 + 8 + 4 = 20. Default alignment would round the record up to 24.
static_assert(sizeof(CallbackMsg) == 20);

struct SteamNetConnectionInfo {
    SteamNetworkingIdentity m_identityRemote;
    std::int64_t m_nUserData;
    // Zero on a connection that this side opened; on an incoming one it names the listen socket
    // that received it.
    HSteamListenSocket m_hListenSocket;
    SteamNetworkingIPAddr m_addrRemote;
    // The 18-byte address before this ends at 148 + 18 = 166, and these two bytes bring the next
    // field to 168.
    std::uint16_t pad1;
    std::uint32_t m_idPOPRemote;
    std::uint32_t m_idPOPRelay;
    std::int32_t m_eState;
    std::int32_t m_eEndReason;
    char m_szEndDebug[128];
    char m_szConnectionDescription[128];
    std::int32_t m_nFlags;
    // Room the library keeps for later fields: 63 words from byte 444 complete the 696 bytes.
    // Without them m_eOldState in the callback record would be read from the wrong place.
    std::uint32_t reserved[63];
};
static_assert(offsetof(SteamNetConnectionInfo, m_hListenSocket) == 144);
static_assert(offsetof(SteamNetConnectionInfo, m_eState) == 176);
static_assert(offsetof(SteamNetConnectionInfo, m_szEndDebug) == 184);
static_assert(sizeof(SteamNetConnectionInfo) == 696);

struct SteamNetConnectionStatusChangedCallback {
    HSteamNetConnection m_hConn;
    SteamNetConnectionInfo m_info;
    // The state before the change; the new one is m_info.m_eState. A handler needs both to tell,
    // say, connecting (1) to connected (3) from a later failure.
    std::int32_t m_eOldState;
};
static_assert(sizeof(SteamNetConnectionStatusChangedCallback) == 704);

struct SteamNetConnectionRealTimeStatus {
    std::int32_t m_eState;
    std::int32_t m_nPing;
    float m_flConnectionQualityLocal;
    float m_flConnectionQualityRemote;
    float m_flOutPacketsPerSec;
    float m_flOutBytesPerSec;
    float m_flInPacketsPerSec;
    float m_flInBytesPerSec;
    std::int32_t m_nSendRateBytesPerSecond;
    std::int32_t m_cbPendingUnreliable;
    std::int32_t m_cbPendingReliable;
    std::int32_t m_cbSentUnackedReliable;
    std::int64_t m_usecQueueTime;
    std::uint32_t reserved[16];
};
// Twelve 4-byte fields, 8 bytes of queue time and 64 reserved bytes make 120.
static_assert(sizeof(SteamNetConnectionRealTimeStatus) == 120);

struct SteamRelayNetworkStatus {
    std::int32_t m_eAvail;
    std::int32_t m_bPingMeasurementInProgress;
    std::int32_t m_eAvailNetworkConfig;
    std::int32_t m_eAvailAnyRelay;
    char m_debugMsg[256];
};
static_assert(sizeof(SteamRelayNetworkStatus) == 272);

// Call results the lobby operations read (offsets checked there by size).
struct LobbyCreated {
    EResult m_eResult;
    // Means something only when m_eResult is result_ok. Packing puts it at byte 4, where default
    // alignment would put it at 8.
    std::uint64_t m_ulSteamIDLobby;
};
static_assert(sizeof(LobbyCreated) == 12);

struct LobbyMatchList {
    // Indexes for GetLobbyByIndexFn run from 0 to one below this count; 0 means the search found
    // nothing.
    std::uint32_t m_nLobbiesMatching;
};

struct LobbyEnter {
    std::uint64_t m_ulSteamIDLobby;
    std::uint32_t m_rgfChatPermissions;
    bool m_bLocked;
    std::uint32_t m_EChatRoomEnterResponse;
};
static_assert(sizeof(LobbyEnter) == 20);
// The bool at byte 12 is followed by three padding bytes, which brings the response to 16.
static_assert(offsetof(LobbyEnter, m_EChatRoomEnterResponse) == 16);

// The Workshop's records.
struct SteamUGCQueryCompleted {
    // The query being answered. It stays open for GetQueryUGCResultFn until
    // ReleaseQueryUGCRequestFn is called on it.
    std::uint64_t m_handle;
    EResult m_eResult;
    std::uint32_t m_unNumResultsReturned;
    std::uint32_t m_unTotalMatchingResults;
    bool m_bCachedData;
    char m_rgchNextCursor[256];
};
// The cursor starts right after the bool, at byte 21, and ends at 277; three padding bytes round
// the record up to 280.
static_assert(sizeof(SteamUGCQueryCompleted) == 280);

struct RemoteStorageDownloadUGCResult {
    EResult m_eResult;
    std::uint64_t m_hFile;
    std::uint32_t m_nAppID;
    std::int32_t m_nSizeInBytes;
    char m_pchFileName[260];
    std::uint64_t m_ulSteamIDOwner;
};
// The file name runs from byte 20 to 280 and the owner's id follows directly.
static_assert(sizeof(RemoteStorageDownloadUGCResult) == 288);

struct SteamUGCDetails {
    std::uint64_t m_nPublishedFileId;
    // The result for this one item, which can be a failure although the query as a whole
    // succeeded.
    EResult m_eResult;
    std::int32_t m_eFileType;
    std::uint32_t m_nCreatorAppID;
    std::uint32_t m_nConsumerAppID;
    char m_rgchTitle[129];
    char m_rgchDescription[8000];
    // The two texts end at byte 8153, so three padding bytes put this id at 8156. With 8-byte
    // alignment it would move to 8160 and shift what follows.
    std::uint64_t m_ulSteamIDOwner;
    std::uint32_t m_rtimeCreated;
    std::uint32_t m_rtimeUpdated;
    std::uint32_t m_rtimeAddedToUserList;
    std::int32_t m_eVisibility;
    bool m_bBanned;
    bool m_bAcceptedForUse;
    bool m_bTagsTruncated;
    char m_rgchTags[1025];
    std::uint64_t m_hFile;
    std::uint64_t m_hPreviewFile;
    char m_pchFileName[260];
    std::int32_t m_nFileSize;
    std::int32_t m_nPreviewFileSize;
    char m_rgchURL[256];
    std::uint32_t m_unVotesUp;
    std::uint32_t m_unVotesDown;
    float m_flScore;
    std::uint32_t m_unNumChildren;
    std::uint64_t m_ulTotalFilesSize;
};
static_assert(sizeof(SteamUGCDetails) == 9772);

#pragma pack(pop)

// Function types of the bound exports. Interface pointers are opaque.
using StatusChangedFunction = void (*)(SteamNetConnectionStatusChangedCallback*);

using InitFlatFn = std::int32_t (*)(char* message);
using VoidFn = void (*)();
using GetPipeFn = HSteamPipe (*)();
using RunFrameFn = void (*)(HSteamPipe);
using GetNextCallbackFn = bool (*)(HSteamPipe, CallbackMsg*);
using FreeLastCallbackFn = void (*)(HSteamPipe);
using GetAPICallResultFn = bool (*)(HSteamPipe, SteamAPICall, void* buffer, std::int32_t size,
                                    std::int32_t callback_id, bool* failed);
using InterfaceFn = void* (*)();

using SetRichPresenceFn = bool (*)(void*, const char* key, const char* value);
using ClearRichPresenceFn = void (*)(void*);
using CreateLobbyFn = SteamAPICall (*)(void*, std::int32_t type, std::int32_t max_members);
using SetLobbyDataFn = bool (*)(void*, std::uint64_t lobby, const char* key, const char* value);
using GetLobbyDataFn = const char* (*)(void*, std::uint64_t lobby, const char* key);
using LeaveLobbyFn = void (*)(void*, std::uint64_t lobby);
using RequestLobbyListFn = SteamAPICall (*)(void*);
using GetLobbyByIndexFn = std::uint64_t (*)(void*, std::int32_t index);
using AddIntFilterFn = void (*)(void*, std::int32_t);
using GetNumLobbyMembersFn = std::int32_t (*)(void*, std::uint64_t lobby);
using GetFriendCountFn = std::int32_t (*)(void*, std::int32_t flags);
using GetFriendByIndexFn = std::uint64_t (*)(void*, std::int32_t index, std::int32_t flags);
using GetFriendPersonaNameFn = const char* (*)(void*, std::uint64_t friend_id);
using GetFriendRichPresenceFn = const char* (*)(void*, std::uint64_t friend_id, const char* key);
using NameFn = bool (*)(void*, const char* name);
using GetAchievementFn = bool (*)(void*, const char* name, bool* achieved);
using SetStatInt32Fn = bool (*)(void*, const char* name, std::int32_t value);
using GetStatInt32Fn = bool (*)(void*, const char* name, std::int32_t* value);
using IndicateProgressFn = bool (*)(void*, const char* name, std::uint32_t current,
                                    std::uint32_t maximum);
using StoreStatsFn = bool (*)(void*);
using InitRelayNetworkAccessFn = void (*)(void*);
using GetRelayNetworkStatusFn = std::int32_t (*)(void*, SteamRelayNetworkStatus*);
using CreateListenSocketP2PFn = HSteamListenSocket (*)(void*, std::int32_t virtual_port,
                                                       std::int32_t option_count,
                                                       const SteamNetworkingConfigValue*);
using ConnectP2PFn = HSteamNetConnection (*)(void*, const SteamNetworkingIdentity*,
                                             std::int32_t virtual_port, std::int32_t option_count,
                                             const SteamNetworkingConfigValue*);
using CreateListenSocketIPFn = HSteamListenSocket (*)(void*, const SteamNetworkingIPAddr*,
                                                      std::int32_t option_count,
                                                      const SteamNetworkingConfigValue*);
using ConnectByIPAddressFn = HSteamNetConnection (*)(void*, const SteamNetworkingIPAddr*,
                                                     std::int32_t option_count,
                                                     const SteamNetworkingConfigValue*);
using AcceptConnectionFn = EResult (*)(void*, HSteamNetConnection);
using CloseConnectionFn = bool (*)(void*, HSteamNetConnection, std::int32_t reason,
                                   const char* debug, bool linger);
using CloseListenSocketFn = bool (*)(void*, HSteamListenSocket);
using CreatePollGroupFn = HSteamNetPollGroup (*)(void*);
using DestroyPollGroupFn = bool (*)(void*, HSteamNetPollGroup);
using SetConnectionPollGroupFn = bool (*)(void*, HSteamNetConnection, HSteamNetPollGroup);
using ReceiveOnPollGroupFn = std::int32_t (*)(void*, HSteamNetPollGroup, SteamNetworkingMessage**,
                                              std::int32_t max_messages);
using ReceiveOnConnectionFn = std::int32_t (*)(void*, HSteamNetConnection, SteamNetworkingMessage**,
                                               std::int32_t max_messages);
using SendMessageFn = EResult (*)(void*, HSteamNetConnection, const void* data, std::uint32_t size,
                                  std::int32_t flags, std::int64_t* message_number);
using GetRealTimeStatusFn = EResult (*)(void*, HSteamNetConnection,
                                        SteamNetConnectionRealTimeStatus*, std::int32_t lanes,
                                        void* lane_status);
using MessageReleaseFn = void (*)(SteamNetworkingMessage*);
using GetConnectionInfoFn = bool (*)(void*, HSteamNetConnection, SteamNetConnectionInfo*);
using GetSteamIDFn = std::uint64_t (*)(void*);
using GetPersonaNameFn = const char* (*)(void*);

using IsOverlayEnabledFn = bool (*)(void*);
using InviteConnectStringFn = void (*)(void*, const char* connect);
using InviteLobbyFn = void (*)(void*, std::uint64_t lobby);
using JoinLobbyFn = SteamAPICall (*)(void*, std::uint64_t lobby);
using GetLobbyOwnerFn = std::uint64_t (*)(void*, std::uint64_t lobby);
using GetLaunchCommandLineFn = std::int32_t (*)(void*, char* buffer, std::int32_t size);

}  // namespace quarrion::platform::steamworks
