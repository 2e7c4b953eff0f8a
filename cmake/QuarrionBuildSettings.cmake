# Addresses that differ per deployment, set with -D<NAME>=<value> at configure
# time. The defaults are neutral placeholders under the reserved .invalid
# domain, so a build that was not given real ones never reaches a real host.

set(QUARRION_WEB_ORIGIN "https://quarrion.invalid" CACHE STRING
    "Origin of the project's web site, without a final slash; release manifests are served below /updates/")
set(QUARRION_SCORE_SERVICE_ORIGIN "https://scores.quarrion.invalid" CACHE STRING
    "Origin of the score and server-list service, without a final slash (identity API, server list, leaderboard, profile)")
set(QUARRION_BLOB_STORE_ORIGIN "https://blob.quarrion.invalid" CACHE STRING
    "Origin of the blob store that receives published map files, without a final slash")
set(QUARRION_BLOB_TOKEN_PREFIX "qrblob_rw_token_01_" CACHE STRING
    "The 19 bytes the blob store puts in front of every client upload token")
# The identity service's domain tags of a crate's roll digest and of its
# draw, 17 ASCII bytes each; the client replays openings with the same two.
set(QUARRION_CRATE_ROLL_TAG "qrn-crate-roll-v1" CACHE STRING
    "Domain tag of a crate opening's roll digest (17 ASCII bytes, as the identity service uses it)")
set(QUARRION_CRATE_DRAW_TAG "qrn-crate-draw-v1" CACHE STRING
    "Domain tag of a crate opening's draw (17 ASCII bytes, as the identity service uses it)")
set(QUARRION_DEFAULT_REPOSITORY "quarrion-project/QuarrionClient" CACHE STRING
    "Owner/name of the project's default release repository")
set(QUARRION_DOWNLOAD_PAGE_URL "https://quarrion.invalid/download" CACHE STRING
    "The project's download page, shown and opened by the asset installer")
set(QUARRION_DOWNLOAD_PAGE_LABEL "quarrion.invalid/download" CACHE STRING
    "The short form of the download page shown on the installer's button")
