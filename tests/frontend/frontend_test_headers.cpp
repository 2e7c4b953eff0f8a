// The object of the frontend suites' precompiled header
// (tests/frontend/CMakeLists.txt): the header is made with this library's
// flags, which every suite of the folder shares.
