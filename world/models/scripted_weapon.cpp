/*
 * Loads a weapon skin from a JSON description, compiles its AngelScript code and runs the script's
 * NativeTick on each update to collect model draws and sound requests. load() prepares a fresh
 * Impl and swaps it in only when every step has succeeded; update() then passes the input to the
 * script, whose calls land in Impl's member functions and fill the frame. While a script runs, a
 * line callback enforces time, call depth and object limits, and a thread-local pointer charges
 * allocations to the running skin. After a failed update the skin stays disabled until another
 * load succeeds.
 */
#include "world/models/scripted_weapon.h"

// Debian builds the engine and its add-ons inside the AngelScript namespace.
#define AS_USE_NAMESPACE
#include <angelscript.h>
#include <scriptarray.h>
#include <scriptmath.h>

#include <time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "core/asset_reads.h"
#include "core/json_nesting.h"
#include "world/angles.h"
#include "world/map/chunk_mesher.h"
#include "world/models/class_model_set.h"
#include "world/models/kv6_model.h"
#include "world/models/script_nesting.h"

namespace quarrion::world {

namespace lim = scripted_weapon_limits;
using namespace AngelScript;

namespace {

// Creating, registering and releasing script engines touches process-wide
// state of the script library and its add-ons (the thread manager, the
// add-ons' registration caches) that is not safe to change from two threads
// at once, so skins on worker threads take turns for those steps only. The
// library's memory functions and thread manager are set once, before it
// allocates anything.
void* allocate_object_memory(std::size_t size);
void free_object_memory(void* pointer);

std::mutex& engine_lifetime_mutex() {
    static std::mutex mutex;
    // A function-local static is initialised once even when two threads arrive together, so the
    // setup is complete before either one gets the mutex.
    static const bool prepared = [] {
        // The allocator goes in first, so that what asPrepareMultithread allocates already carries
        // the header free_object_memory expects.
        asSetGlobalMemoryFunctions(allocate_object_memory, free_object_memory);
        asPrepareMultithread();
        return true;
    }();
    (void)prepared;
    return mutex;
}

// Looked up by its full declaration, so a script function of the same name with other parameters
// is not found.
constexpr const char* tick_declaration = "void NativeTick(const SkinInput &in)";
constexpr const char* budget_message = "Skin exceeded its execution budget";

// Processor time this thread has used; unlike the wall clock it does not run
// while the thread waits for the processor.
std::chrono::nanoseconds thread_cpu_time() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Both parts are joined in nanoseconds: 2 s and 5 ns give 2,000,000,005.
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Reads a whole file, or returns nothing when it is missing, larger than `limit` or cannot be read
// in full. The size is tested before the buffer is made, so an oversized file costs no memory.
std::optional<std::string> read_small_file(const std::filesystem::path& file, std::size_t limit) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // Recorded before the limit test, so a file that exists but is too large still counts as
    // found.
    core::record_asset_read(file, !ec);
    if (ec || size > limit) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Catches a file that shrank after its size was taken; one that grew is read up to the earlier
    // size.
    if (static_cast<std::size_t>(in.gcount()) != text.size()) return std::nullopt;
    return text;
}

// A pack-relative path, or nothing when it is absolute, names a parent folder
// or (through a link) resolves outside the pack.
std::optional<std::filesystem::path> inside_pack(const std::filesystem::path& pack,
                                                 const std::string& text) {
    // A NUL would cut the name short where the system reads it as a C string, and a backslash is
    // an ordinary character on Linux but a separator on Windows, where it could hide a `..` from
    // the component check.
    if (text.find('\0') != std::string::npos || text.find('\\') != std::string::npos)
        return std::nullopt;
    const std::filesystem::path relative(text);
    if (relative.empty() || relative.is_absolute() || relative.has_root_name() ||
        relative.has_root_directory())
        return std::nullopt;
    // Refuses a parent step anywhere, even in `a/../b`, which would end up inside the pack.
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    const std::filesystem::path full = pack / relative;
    std::error_code ec;
    const auto real_pack = std::filesystem::weakly_canonical(pack, ec);
    if (ec) return std::nullopt;
    // weakly_canonical resolves links in the part of the path that exists and accepts a missing
    // rest, so an absent file passes here and fails when it is opened.
    const auto real_full = std::filesystem::weakly_canonical(full, ec);
    if (ec) return std::nullopt;
    // Compares whole path components. With the pack at `/packs/gun`, the file `/packs/gun2/x`
    // differs at `gun` against `gun2`, while a comparison of the plain text would accept it as a
    // prefix.
    const auto [pack_end, full_it] =
        std::mismatch(real_pack.begin(), real_pack.end(), real_full.begin(), real_full.end());
    if (pack_end != real_pack.end()) return std::nullopt;
    return full;
}

}  // namespace

// ScriptedWeapon::Impl holds a skin's memory count and string factory, so their
// types are not file-local: a class with linkage should not hold members of
// types without it.
namespace scripted_weapon_detail {

// Memory of script objects, arrays and strings, counted per skin so a script
// cannot take the machine's memory (a string doubled each line, or one resized
// to gigabytes in a single call, would otherwise be bounded only by the line
// budget) nor overrun the script library's reference counts (it aborts the
// process at a million references to one object or type). The library's and
// the array add-on's allocator hooks are process-wide and the string type is
// our own, so the skin whose script is running on this thread is found through
// `running_skin_memory`; every block records its owner, which frees work
// whichever thread or moment the engine releases them. Blocks made while no
// script runs (the engine's own records, string constants at compile time)
// have no owner: the script size bounds them. What a running script makes
// lives in its engine, which goes before the owner does.
struct ScriptMemory {
    std::size_t objects = 0;       // live blocks of script objects and arrays
    std::size_t object_bytes = 0;  // and their size
    // Bytes, not a number of strings; holds the SkinString objects as well as the characters they
    // own.
    std::size_t strings = 0;
    bool refused = false;  // a request went over a cap during the current call
};

}  // namespace scripted_weapon_detail

namespace {

using scripted_weapon_detail::ScriptMemory;

// Null while no script runs on this thread; allocate_counted then applies no cap and records no
// owner.
thread_local ScriptMemory* running_skin_memory = nullptr;

constexpr const char* memory_limit_message = "Skin exceeded its memory limit";

// Arrays and strings may be refused (their code turns that into a script
// exception); the script library's own blocks may not (parts of it, such as
// the garbage collector's records, do not survive a refusal), so script
// objects are counted as they come and held to their caps between lines.
enum class MemoryPool : std::uint8_t { objects, arrays, strings };

// Header placed in front of each counted block. The alignment makes its size a multiple of the
// strictest ordinary alignment, so the memory right after it suits any ordinary type, just as
// malloc's own result does.
struct alignas(std::max_align_t) MemoryBlock {
    std::size_t size = 0;
    ScriptMemory* owner = nullptr;
    MemoryPool pool = MemoryPool::objects;
};

// Decides whether a request may be granted before it is made. Comparing `size` with the cap on its
// own first keeps a huge request from wrapping the sum that follows. Script objects pass here and
// are held back by over_object_caps in the line callback.
bool within_caps(const ScriptMemory& memory, std::size_t size, MemoryPool pool) {
    if (pool == MemoryPool::strings)
        return size <= lim::max_string_bytes && memory.strings + size <= lim::max_string_bytes;
    if (pool == MemoryPool::objects) return true;
    return memory.objects < lim::max_objects && size <= lim::max_object_bytes &&
           memory.object_bytes + size <= lim::max_object_bytes;
}

// Uses `>` where within_caps uses `<` on the count: here the block has already been made, there it
// is still to come, so both allow exactly max_objects.
bool over_object_caps(const ScriptMemory& memory) {
    return memory.objects > lim::max_objects || memory.object_bytes > lim::max_object_bytes;
}

// Arrays and script objects share one byte total and one count, while strings have bytes only. A
// 400-byte array adds 400 to object_bytes and 1 to objects, and must be given back with the same
// size and pool, which is why MemoryBlock stores both.
void account(ScriptMemory& memory, std::size_t size, MemoryPool pool, bool made) {
    std::size_t& bytes = pool == MemoryPool::strings ? memory.strings : memory.object_bytes;
    if (made) {
        bytes += size;
        if (pool != MemoryPool::strings) ++memory.objects;
    } else {
        bytes -= size;
        if (pool != MemoryPool::strings) --memory.objects;
    }
}

void* allocate_counted(std::size_t size, MemoryPool pool) {
    ScriptMemory* owner = running_skin_memory;
    // A refusal is remembered in the owner as well as returned, because the resulting script
    // exception does not by itself say that memory was the cause; stopped() reads the flag.
    if (owner && !within_caps(*owner, size, pool)) {
        owner->refused = true;
        return nullptr;
    }
    // Without this test the addition below could wrap and malloc would hand out a block far
    // smaller than asked for.
    if (size > std::numeric_limits<std::size_t>::max() - sizeof(MemoryBlock)) return nullptr;
    void* memory = std::malloc(sizeof(MemoryBlock) + size);
    if (!memory) return nullptr;
    auto* block = new (memory) MemoryBlock{size, owner, pool};
    if (owner) account(*owner, size, pool, true);
    return block + 1;
}

// Accepts null and pointers from allocate_counted, nothing else: it steps back one header to find
// the size, pool and owner. The owner must still exist if there is one.
void free_counted(void* pointer) {
    if (!pointer) return;
    MemoryBlock* block = static_cast<MemoryBlock*>(pointer) - 1;
    if (block->owner) account(*block->owner, block->size, block->pool, false);
    std::free(block);
}

void* allocate_object_memory(std::size_t size) {
    return allocate_counted(size, MemoryPool::objects);
}

void free_object_memory(void* pointer) {
    free_counted(pointer);
}

// Differs from allocate_object_memory only in the pool, which makes the caps apply at once. One
// free function serves both, since the header names the pool.
void* allocate_array_memory(std::size_t size) {
    return allocate_counted(size, MemoryPool::arrays);
}

// Marks the skin whose script runs on this thread for the duration of a call.
class RunningSkin {
public:
    explicit RunningSkin(ScriptMemory& memory) : previous_(running_skin_memory) {
        // The script library keeps a record per thread, made on first use:
        // made here, it belongs to no skin (it may outlive this one).
        asGetActiveContext();
        // Cleared for each call, so that a refusal in an earlier call cannot be given as the
        // reason for this one.
        memory.refused = false;
        running_skin_memory = &memory;
    }
    // Puts back the previous skin instead of null, so nested scopes on one thread unwind in order.
    ~RunningSkin() { running_skin_memory = previous_; }
    RunningSkin(const RunningSkin&) = delete;
    RunningSkin& operator=(const RunningSkin&) = delete;

private:
    ScriptMemory* previous_;
};

// Lets std::basic_string draw on the skin's string memory. It has no state, because each block's
// header knows its owner; any instance can therefore free what another allocated, which is what
// the equality below promises to the container.
template <class T>
struct SkinAllocator {
    using value_type = T;
    SkinAllocator() = default;
    template <class U>
    SkinAllocator(const SkinAllocator<U>&) {}
    T* allocate(std::size_t count) {
        // Keeps the multiplication below from wrapping to a small size.
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        void* memory = allocate_counted(count * sizeof(T), MemoryPool::strings);
        if (!memory) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* pointer, std::size_t) { free_counted(pointer); }
    friend bool operator==(const SkinAllocator&, const SkinAllocator&) { return true; }
};

using SkinString = std::basic_string<char, std::char_traits<char>, SkinAllocator<char>>;

// SetException only marks the context; the C++ caller goes on, so it must still return something
// the engine can handle. Outside a script there is no active context and nothing happens.
void script_exception(const char* text) {
    if (asIScriptContext* ctx = asGetActiveContext()) ctx->SetException(text);
}

// Keeps standard exceptions from passing through the script engine's frames. The two memory cases
// derive from std::exception and so must be caught before it; length_error is what a string throws
// for a size beyond its own maximum.
template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (const std::bad_alloc&) {
        script_exception(memory_limit_message);
    } catch (const std::length_error&) {
        script_exception(memory_limit_message);
    } catch (const std::exception&) {
        script_exception("Out of range");
    }
}

// The script's `string`: the standard string add-on's interface (the part a
// skin needs) over counted memory. Every call that can grow a string turns a
// refused allocation into a script exception, so the script stops cleanly.
// The engine keeps value-type temporaries on its own stack at four-byte
// offsets, so the object itself needs no alignment: it holds the address of
// its text as bytes. The text is made on first write (empty strings own
// nothing) and counts against the skin's string memory, object and all.
class ScriptString {
public:
    ScriptString() = default;
    ScriptString(const char* data, std::size_t size) { edit().assign(data, size); }
    // Relies on address_ starting zeroed, so that the assignment sees a string without text and
    // not leftover bytes to free.
    ScriptString(const ScriptString& other) { *this = other; }
    ScriptString& operator=(const ScriptString& other) {
        if (this != &other)
            guarded([&] {
                // Copying an empty string into one without text allocates nothing; a string that
                // already has text is emptied but keeps its block.
                if (!other.view().empty() || stored()) edit() = other.view();
            });
        return *this;
    }
    ~ScriptString() {
        if (SkinString* text = stored()) {
            // The destructor gives the characters back first, then the block that held the
            // SkinString itself is freed; each was counted separately.
            text->~SkinString();
            free_counted(text);
        }
    }

    // Reads without allocating: a string without text shows one shared empty string. The reference
    // must not be used after the ScriptString is destroyed, and a first edit() does not change
    // what it refers to.
    const SkinString& view() const {
        static const SkinString empty;
        const SkinString* text = stored();
        return text ? *text : empty;
    }
    // Throws std::bad_alloc when the skin's string memory is used up.
    SkinString& edit() {
        if (SkinString* text = stored()) return *text;
        void* memory = allocate_counted(sizeof(SkinString), MemoryPool::strings);
        if (!memory) throw std::bad_alloc();
        SkinString* text = new (memory) SkinString();
        // Copied as bytes because address_ may lie at an offset unsuited to a pointer. It is
        // stored only once the text is built, so a refused allocation leaves the string empty and
        // valid.
        std::memcpy(address_, &text, sizeof text);
        return *text;
    }

private:
    SkinString* stored() const {
        SkinString* text = nullptr;
        std::memcpy(&text, address_, sizeof text);
        return text;
    }

    unsigned char address_[sizeof(SkinString*)] = {};
};

}  // namespace

namespace scripted_weapon_detail {

// Hands the engine its string literals. Each request makes its own ScriptString, with no sharing
// between equal literals, so releasing one is a plain delete that leaves the others untouched.
class SkinStringFactory : public asIStringFactory {
public:
    const void* GetStringConstant(const char* data, asUINT length) override {
        try {
            // The constructor throws when the text cannot be allocated; the catch turns that into
            // null instead of letting it pass through the compiler.
            return new ScriptString(data, length);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    int ReleaseStringConstant(const void* text) override {
        delete static_cast<const ScriptString*>(text);
        return asSUCCESS;
    }
    // Either output may be null, so a caller can ask for the length first and copy the bytes in a
    // second call. No terminating NUL is written.
    int GetRawStringData(const void* text, char* data, asUINT* length) const override {
        const SkinString& s = static_cast<const ScriptString*>(text)->view();
        if (length) *length = static_cast<asUINT>(s.size());
        if (data) std::memcpy(data, s.data(), s.size());
        return asSUCCESS;
    }
};

}  // namespace scripted_weapon_detail

namespace {

using scripted_weapon_detail::SkinStringFactory;

// The engine supplies raw memory, so the object is built in place. In these functions the script
// object is the last parameter, as asCALL_CDECL_OBJLAST requires.
void string_construct(ScriptString* self) {
    new (self) ScriptString();
}
void string_copy_construct(const ScriptString& other, ScriptString* self) {
    new (self) ScriptString(other);
}
void string_destruct(ScriptString* self) {
    self->~ScriptString();
}
ScriptString& string_assign(const ScriptString& other, ScriptString* self) {
    return *self = other;
}
ScriptString& string_add_assign(const ScriptString& other, ScriptString* self) {
    // Appending nothing is skipped, so an empty target is not given a text block for it.
    if (!other.view().empty()) guarded([&] { self->edit() += other.view(); });
    return *self;
}
// `self` is the left operand: for `"a" + "b"` it holds "a" and `other` holds "b". When memory is
// refused the result goes back without the full text, but with the exception set.
ScriptString string_add(const ScriptString& other, const ScriptString* self) {
    ScriptString result;
    guarded([&] {
        SkinString& text = result.edit();
        // Reserves the full length at once, so the two appends need no further growth and no extra
        // copy of the text.
        text.reserve(self->view().size() + other.view().size());
        text += self->view();
        text += other.view();
    });
    return result;
}
bool string_equals(const ScriptString& other, const ScriptString* self) {
    return self->view() == other.view();
}
// Reduces the result to -1, 0 or 1. Characters compare as unsigned bytes, so byte 0x80 sorts after
// `a`.
int string_compare(const ScriptString& other, const ScriptString* self) {
    const int c = self->view().compare(other.view());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
asUINT string_length(const ScriptString* self) {
    return static_cast<asUINT>(std::min<std::size_t>(self->view().size(), 0xffffffffu));
}
// Growing fills with zero bytes. An unchanged size is left alone, so resizing an empty string to 0
// makes no text.
void string_resize(asUINT size, ScriptString* self) {
    if (size != self->view().size()) guarded([&] { self->edit().resize(size); });
}
bool string_empty(const ScriptString* self) {
    return self->view().empty();
}
char* string_at(asUINT index, ScriptString* self) {
    // An index equal to the length is refused as well, unlike std::string's own operator, since a
    // script could write through the returned reference.
    if (index >= self->view().size()) {
        script_exception("Out of range");
        return nullptr;
    }
    return &self->edit()[index];  // the text exists: it is not empty
}
// A start at or past the end gives an empty string and no exception, and a negative count means
// the rest. For "rifle" with start 3 and count 10, the length is min(10, 5 - 3) = 2 and the result
// is "le".
ScriptString string_substr(asUINT start, int count, const ScriptString* self) {
    ScriptString result;
    const SkinString& text = self->view();
    if (start < text.size() && count != 0)
        guarded([&] {
            const std::size_t n = count < 0 ? SkinString::npos : static_cast<std::size_t>(count);
            const std::size_t length = std::min(n, text.size() - start);
            result.edit().assign(text.data() + start, length);
        });
    return result;
}
int string_find_first(const ScriptString& what, asUINT start, const ScriptString* self) {
    const auto at = self->view().find(what.view(), start);
    return at == SkinString::npos ? -1 : static_cast<int>(at);
}
// `start` is the last position at which a match may begin, and a negative one searches the whole
// string: looking for "ab" in "abab" from 1 finds 0, from -1 finds 2.
int string_find_last(const ScriptString& what, int start, const ScriptString* self) {
    const auto at = self->view().rfind(
        what.view(), start < 0 ? SkinString::npos : static_cast<std::size_t>(start));
    return at == SkinString::npos ? -1 : static_cast<int>(at);
}
void string_insert(asUINT at, const ScriptString& what, ScriptString* self) {
    // A position equal to the length is allowed and appends.
    if (at > self->view().size()) return script_exception("Out of range");
    if (what.view().empty()) return;
    // Copied first: inserting a string into itself reads what it writes.
    guarded([&] {
        const SkinString inserted = what.view();
        self->edit().insert(at, inserted);
    });
}
void string_erase(asUINT at, int count, ScriptString* self) {
    if (at > self->view().size()) return script_exception("Out of range");
    if (self->view().empty()) return;
    // Needs no guard: the position was checked above and erasing never grows the text. A count
    // beyond the end removes the rest.
    self->edit().erase(at, count < 0 ? SkinString::npos : static_cast<std::size_t>(count));
}

// Numbers and booleans as text, the shortest form that reads back the same.
template <class T>
void append_value(SkinString& to, T value) {
    // Booleans need a branch of their own because std::to_chars does not accept bool.
    if constexpr (std::is_same_v<T, bool>) {
        to += value ? "true" : "false";
    } else {
        // 64 bytes are ample for the shortest form of these types. A double 1.0 gives "1", and a
        // float 0.1 gives "0.1" and not its longer double expansion.
        char text[64];
        const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
        if (ec == std::errc()) to.append(text, end);
    }
}
template <class T>
ScriptString& value_assign(T value, ScriptString* self) {
    guarded([&] {
        SkinString& text = self->edit();
        // Keeps the capacity, so a label rewritten each frame from a number need not allocate
        // again.
        text.clear();
        append_value(text, value);
    });
    return *self;
}
template <class T>
ScriptString& value_add_assign(T value, ScriptString* self) {
    guarded([&] { append_value(self->edit(), value); });
    return *self;
}
template <class T>
ScriptString value_add(T value, const ScriptString* self) {
    ScriptString result;
    guarded([&] {
        SkinString& text = result.edit();
        text = self->view();
        append_value(text, value);
    });
    return result;
}
template <class T>
ScriptString value_add_reversed(T value, const ScriptString* self) {
    // Serves `5 + text`, where the number stands on the left: opAdd_r is called on the string, and
    // the value goes in first.
    ScriptString result;
    guarded([&] {
        SkinString& text = result.edit();
        append_value(text, value);
        text += self->view();
    });
    return result;
}

// Reads as many leading digits as fit the base and ignores the rest: "12px" gives 12. Text without
// leading digits or a number too large for 64 bits leaves 0. With base 16, "0x1F" also gives 0,
// because std::from_chars takes no prefix and stops at the `x`.
std::int64_t parse_int(const ScriptString& text, asUINT base) {
    if (base != 10 && base != 16) base = 10;
    const SkinString& s = text.view();
    std::int64_t value = 0;
    std::from_chars(s.data(), s.data() + s.size(), value, static_cast<int>(base));
    return value;
}
// Reads the leading number and ignores what follows, so "1.5x" gives 1.5 and "x" gives 0. Texts
// such as "inf" and "nan" are accepted too, so a script can obtain non-finite values this way.
double parse_float(const ScriptString& text) {
    const SkinString& s = text.view();
    double value = 0.0;
    std::from_chars(s.data(), s.data() + s.size(), value);
    return value;
}

template <class T>
int register_value_operators(asIScriptEngine* engine, const char* type) {
    // The script name must stand for the same type as T, because the engine passes the argument by
    // the declaration while the function reads it as T.
    const std::string t = type;
    int r = engine->RegisterObjectMethod("string", ("string &opAssign(" + t + ")").c_str(),
                                         asFUNCTION(value_assign<T>), asCALL_CDECL_OBJLAST);
    if (r >= 0)
        r = engine->RegisterObjectMethod("string", ("string &opAddAssign(" + t + ")").c_str(),
                                         asFUNCTION(value_add_assign<T>), asCALL_CDECL_OBJLAST);
    if (r >= 0)
        r = engine->RegisterObjectMethod("string", ("string opAdd(" + t + ") const").c_str(),
                                         asFUNCTION(value_add<T>), asCALL_CDECL_OBJLAST);
    if (r >= 0)
        r = engine->RegisterObjectMethod("string", ("string opAdd_r(" + t + ") const").c_str(),
                                         asFUNCTION(value_add_reversed<T>), asCALL_CDECL_OBJLAST);
    return r;
}

// `r` carries the first negative result through the whole function: each step runs only while it
// is not negative. The type comes first because the factory, behaviours and methods all refer to
// it by name. The engine keeps the factory's address, not a copy.
int register_skin_string(asIScriptEngine* engine, asIStringFactory* factory) {
    int r = engine->RegisterObjectType("string", sizeof(ScriptString),
                                       asOBJ_VALUE | asGetTypeTraits<ScriptString>());
    if (r >= 0) r = engine->RegisterStringFactory("string", factory);
    struct Behaviour {
        asEBehaviours behaviour;
        const char* declaration;
        asSFuncPtr function;
    };
    const Behaviour behaviours[] = {
        {asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(string_construct)},
        {asBEHAVE_CONSTRUCT, "void f(const string &in)", asFUNCTION(string_copy_construct)},
        {asBEHAVE_DESTRUCT, "void f()", asFUNCTION(string_destruct)},
    };
    for (const Behaviour& b : behaviours)
        if (r >= 0)
            r = engine->RegisterObjectBehaviour("string", b.behaviour, b.declaration, b.function,
                                                asCALL_CDECL_OBJLAST);
    struct Method {
        const char* declaration;
        asSFuncPtr function;
    };
    const Method methods[] = {
        {"string &opAssign(const string &in)", asFUNCTION(string_assign)},
        {"string &opAddAssign(const string &in)", asFUNCTION(string_add_assign)},
        {"string opAdd(const string &in) const", asFUNCTION(string_add)},
        {"bool opEquals(const string &in) const", asFUNCTION(string_equals)},
        {"int opCmp(const string &in) const", asFUNCTION(string_compare)},
        {"uint length() const", asFUNCTION(string_length)},
        {"void resize(uint)", asFUNCTION(string_resize)},
        {"bool isEmpty() const", asFUNCTION(string_empty)},
        {"uint8 &opIndex(uint)", asFUNCTION(string_at)},
        {"const uint8 &opIndex(uint) const", asFUNCTION(string_at)},
        {"string substr(uint start = 0, int count = -1) const", asFUNCTION(string_substr)},
        {"int findFirst(const string &in, uint start = 0) const", asFUNCTION(string_find_first)},
        {"int findLast(const string &in, int start = -1) const", asFUNCTION(string_find_last)},
        {"void insert(uint pos, const string &in other)", asFUNCTION(string_insert)},
        {"void erase(uint pos, int count = -1)", asFUNCTION(string_erase)},
    };
    for (const Method& m : methods)
        if (r >= 0)
            r = engine->RegisterObjectMethod("string", m.declaration, m.function,
                                             asCALL_CDECL_OBJLAST);
    if (r >= 0) r = register_value_operators<double>(engine, "double");
    if (r >= 0) r = register_value_operators<float>(engine, "float");
    if (r >= 0) r = register_value_operators<std::int64_t>(engine, "int64");
    if (r >= 0) r = register_value_operators<std::uint64_t>(engine, "uint64");
    if (r >= 0) r = register_value_operators<bool>(engine, "bool");
    if (r >= 0)
        r = engine->RegisterGlobalFunction("int64 parseInt(const string &in, uint base = 10)",
                                           asFUNCTION(parse_int), asCALL_CDECL);
    if (r >= 0)
        r = engine->RegisterGlobalFunction("double parseFloat(const string &in)",
                                           asFUNCTION(parse_float), asCALL_CDECL);
    return r;
}

bool all_finite(const std::array<float, 16>& m) {
    return std::all_of(m.begin(), m.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

// Eases the stored sway toward the input and writes it back scaled. At dt 0.02 the blend is 0.02 *
// 12 = 0.24, so a sway of 0 with a target of 1 moves to 0.24; from about 0.083 s the blend is 1
// and the target is reached in one step. A non-finite weapon_motion counts as full motion.
void ScriptedWeaponMotion::apply(SkinInput& input, float weapon_motion) {
    const float amount =
        std::isfinite(weapon_motion) ? std::clamp(weapon_motion, 0.0f, 1.0f) : 1.0f;
    const float dt = std::isfinite(input.dt) ? std::clamp(input.dt, 0.0f, 0.1f) : 0.0f;
    const float blend = std::min(1.0f, dt * 12.0f);
    const std::array<float, 3> target = {input.sx, input.sy, input.sz};
    for (std::size_t i = 0; i < 3; ++i) {
        // A NaN let into `sway` would stay there, as each later step builds on the last; it is
        // read as rest instead.
        const float t = std::isfinite(target[i]) ? target[i] : 0.0f;
        sway[i] += (t - sway[i]) * blend;
    }
    // Only the output is scaled, not the stored sway, so a changed weapon_motion takes effect at
    // once without disturbing the easing.
    input.sx = sway[0] * amount;
    input.sy = sway[1] * amount;
    input.sz = sway[2] * amount;
}

// What one loaded skin owns. The engine holds the address of this object and of its string
// factory, so an Impl must stay where it was made; ScriptedWeapon moves the unique_ptr to it, not
// the object.
struct ScriptedWeapon::Impl {
    asIScriptEngine* engine = nullptr;
    asIScriptContext* context = nullptr;
    asIScriptFunction* tick = nullptr;
    std::filesystem::path pack;
    std::vector<SkinResource> resources;
    // Kept the same length as `resources`. An entry is empty for images and sounds, and for a
    // model whose description gives no path.
    std::vector<std::optional<Kv6Model>> models;  // by resource index
    SkinVariant variant;
    SkinFrame frame;
    std::string messages;
    // The current call: lines run, when it started, and why it was stopped.
    enum class Stop : std::uint8_t { none, budget, depth, memory };
    std::uint64_t lines = 0;
    std::chrono::microseconds deadline = lim::call_deadline;
    std::chrono::steady_clock::time_point started;
    std::chrono::nanoseconds started_cpu{};
    Stop stop = Stop::none;
    int stop_line = 0;
    std::string failure;  // the first failed call; later calls do not run
    ScriptMemory memory;
    SkinStringFactory string_factory;  // outlives the engine, released in reset()
    bool loaded = false;

    // The engine has to go while `memory` and `string_factory` still exist, and a destructor's
    // body runs before its members are destroyed.
    ~Impl() { reset(); }

    void reset() {
        // The context is released before its engine. Shutting the engine down then frees script
        // objects and string constants, which updates `memory` and calls back into
        // `string_factory`.
        if (context) context->Release();
        if (engine) {
            const std::lock_guard<std::mutex> lock(engine_lifetime_mutex());
            engine->ShutDownAndRelease();
            // The engine keeps per-thread data that would outlive a worker
            // thread; it is made again if this thread runs another skin.
            asThreadCleanup();
        }
        context = nullptr;
        engine = nullptr;
        tick = nullptr;
        loaded = false;
    }

    void message(const asSMessageInfo* info) {
        // Warnings and information are dropped. The length is tested before appending, so the text
        // can pass 1024 by one message but does not grow after that.
        if (info->type != asMSGTYPE_ERROR || messages.size() > 1024) return;
        if (!messages.empty()) messages += "; ";
        messages += "line " + std::to_string(info->row) + ": " + info->message;
    }

    // Called before each run. The refused flag is not cleared here but by RunningSkin, which
    // therefore has to be in place for the same call.
    void begin_call() {
        lines = 0;
        stop = Stop::none;
        started = std::chrono::steady_clock::now();
        started_cpu = thread_cpu_time();
    }

    // Past the deadline on the wall clock, the thread's own time decides, so
    // a frame the system paused is not held against the skin.
    bool past_deadline() const {
        // The wall clock is tested first, so the thread clock is read only once that has run out.
        // With a deadline of 5 ms, a call that took 30 ms on the wall but 2 ms of processor time
        // carries on.
        return std::chrono::steady_clock::now() - started >= deadline &&
               thread_cpu_time() - started_cpu >= deadline;
    }

    // The engine calls this between script statements, so it can stop a loop but not a native
    // function already running. The first limit found broken is the one reported, and exactly
    // line_budget lines are allowed.
    void line(asIScriptContext* ctx) {
        if (++lines > lim::line_budget || past_deadline())
            stop = Stop::budget;
        else if (ctx->GetCallstackSize() > lim::max_call_depth)
            stop = Stop::depth;
        else if (over_object_caps(memory))
            stop = Stop::memory;
        else
            return;
        stop_line = ctx->GetLineNumber();
        // Abort only asks the engine to stop; Execute then returns something other than finished,
        // and `stop` holds the reason for stopped().
        ctx->Abort();
    }

    // The sentence for a call that did not finish, or for one whose
    // initialisers failed (`r` is then not an execution result).
    std::string stopped(int r, const char* what) const {
        // The reasons noted by line() come first, as an abort leaves no exception to describe. A
        // refused allocation is tested before the general exception case, so that it is reported
        // as the memory limit whatever text the exception carries.
        if (stop == Stop::budget) return budget_message;
        if (stop == Stop::depth)
            return std::string("Skin exceeded its call depth limit in ") + what + " at line " +
                   std::to_string(stop_line);
        if (stop == Stop::memory || memory.refused) {
            // Calls the engine makes for a script (an array building its
            // elements) report no line.
            const int row = stop == Stop::memory ? stop_line : context->GetExceptionLineNumber();
            std::string error = std::string(memory_limit_message) + " in " + what;
            if (row > 0) error += " at line " + std::to_string(row);
            return error;
        }
        if (r == asEXECUTION_EXCEPTION)
            return std::string("Skin script stopped in ") + what + " at line " +
                   std::to_string(context->GetExceptionLineNumber()) + ": " +
                   (context->GetExceptionString() ? context->GetExceptionString()
                                                  : "unknown exception");
        return std::string("Skin script did not finish ") + what;
    }

    static void script_error(const char* text) { script_exception(text); }

    bool is_model(asUINT resource) const {
        return resource < resources.size() && resources[resource].kind == skin_resource_kind::model;
    }

    // A wrong resource stops the script with an error, while a draw beyond the cap or with a
    // non-finite number is just left out. The resource is checked first, so a bad index is
    // reported even when the list is full.
    void push_draw(asUINT resource, const std::array<float, 16>& m) {
        if (!is_model(resource)) return script_error("DrawModel names no model resource");
        if (frame.models.size() >= lim::max_model_draws || !all_finite(m)) return;
        frame.models.push_back({resource, m});
    }

    void draw_model(asUINT resource, float x, float y, float z, float pitch, float yaw, float roll,
                    float scale) {
        // Angles come in degrees. Roll turns the model first, then pitch, then yaw: with yaw 90
        // and the others 0, cw is 0 and sw is 1, so the model's +Z axis ends up along +X and its
        // +X axis along -Z.
        const double p = pitch * radians_per_degree, w = yaw * radians_per_degree,
                     r = roll * radians_per_degree;
        const double cp = std::cos(p), sp = std::sin(p), cw = std::cos(w), sw = std::sin(w),
                     cr = std::cos(r), sr = std::sin(r);
        // R = Ry(yaw) * Rx(pitch) * Rz(roll), rows by columns.
        const double rm[3][3] = {
            {cw * cr + sw * sp * sr, -cw * sr + sw * sp * cr, sw * cp},
            {cp * sr, cp * cr, -sp},
            {-sw * cr + cw * sp * sr, sw * sr + cw * sp * cr, cw * cp},
        };
        // Stored column by column: element `col * 4 + row`, with the position in 12 to 14. Scale
        // multiplies the three axes only, so it does not move the model's origin.
        std::array<float, 16> m{};
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row)
                m[col * 4 + row] = static_cast<float>(rm[row][col] * scale);
        m[12] = x;
        m[13] = y;
        m[14] = z;
        m[15] = 1.0f;
        push_draw(resource, m);
    }

    void draw_model_matrix(asUINT resource, const CScriptArray& values) {
        // Checked before copying, because the loop reads 16 elements whatever the array holds. The
        // numbers are taken over in the layout draw_model writes, column by column.
        if (values.GetSize() != 16) return script_error("DrawModelMatrix needs 16 numbers");
        std::array<float, 16> m{};
        for (asUINT i = 0; i < 16; ++i)
            m[i] = *static_cast<const float*>(values.At(i));
        push_draw(resource, m);
    }

    void play_sound(asUINT resource, float volume, float pitch) {
        if (resource >= resources.size() || resources[resource].kind != skin_resource_kind::sound)
            return script_error("PlaySound names no sound resource");
        // Finiteness has to be tested before clamping, as std::clamp passes a NaN through
        // unchanged. A request past the cap is left out without an error.
        if (frame.sounds.size() >= lim::max_sound_requests || !std::isfinite(volume) ||
            !std::isfinite(pitch))
            return;
        // Out-of-range values are pulled in, not refused: volume 1.5 becomes 1 and pitch 8 becomes
        // 4.
        frame.sounds.push_back(
            {resource, std::clamp(volume, 0.0f, 1.0f), std::clamp(pitch, 0.25f, 4.0f)});
    }

    // Gives the first match when names repeat, and -1 for none. A script that passes the -1 on to
    // DrawModel gets 4294967295 as the unsigned index, which the bounds check there refuses.
    int resource_index(const ScriptString& name) const {
        const std::string_view wanted(name.view().data(), name.view().size());
        for (std::size_t i = 0; i < resources.size(); ++i)
            if (resources[i].name == wanted) return static_cast<int>(i);
        return -1;
    }

    // Looks up the chosen variant's value for an id, or -1 when the variant has none under it. The
    // id is copied into a std::string because the script's strings use another allocator and are a
    // different type.
    int option(const ScriptString& id) const {
        const auto it = variant.script_values.find(std::string(id.view().data(), id.view().size()));
        return it == variant.script_values.end() ? -1 : it->second;
    }

    bool register_interface(std::string& error) {
        // Held to the end of the function. A failure below therefore only returns and leaves the
        // release to the destructor: reset() takes the same mutex and would lock it twice on this
        // thread.
        const std::lock_guard<std::mutex> lock(engine_lifetime_mutex());
        engine = asCreateScriptEngine();
        if (!engine) {
            error = "Skin script engine could not start";
            return false;
        }
        engine->SetMessageCallback(asMETHOD(Impl, message), this, asCALL_THISCALL);
        // Stops Build from running the global initialisers itself, where neither the line callback
        // nor the memory caps would apply. load() runs them afterwards on this object's context.
        engine->SetEngineProperty(asEP_INIT_GLOBAL_VARS_AFTER_BUILD, false);
        // Bounds the script stack in bytes, beside the call depth checked in line(): a few calls
        // with many local variables could fill it before the depth limit is met.
        engine->SetEngineProperty(asEP_MAX_STACK_SIZE, lim::max_stack_bytes);
        // Only these add-ons: nothing that reaches files, processes or sockets.
        CScriptArray::SetMemoryFunctions(allocate_array_memory, free_object_memory);
        // Arrays, strings and SkinInput have to be registered before the functions further down,
        // whose declarations name them.
        RegisterScriptArray(engine, true);
        RegisterScriptMath(engine);
        int r = register_skin_string(engine, &string_factory);
        if (r >= 0)
            r = engine->RegisterObjectType("SkinInput", sizeof(SkinInput),
                                           asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS);
        struct Property {
            const char* declaration;
            int offset;
        };
        // The script reads and writes the members directly at these offsets, so each declaration
        // must match the C++ type of its member. A member added to SkinInput stays unknown to
        // scripts until it is listed here.
        const Property properties[] = {
            {"float dt", asOFFSET(SkinInput, dt)},
            {"float aim", asOFFSET(SkinInput, aim)},
            {"float sprint", asOFFSET(SkinInput, sprint)},
            {"float raise", asOFFSET(SkinInput, raise)},
            {"float ready", asOFFSET(SkinInput, ready)},
            {"float reload", asOFFSET(SkinInput, reload)},
            {"bool reloading", asOFFSET(SkinInput, reloading)},
            {"bool fired", asOFFSET(SkinInput, fired)},
            {"bool started", asOFFSET(SkinInput, started)},
            {"bool finished", asOFFSET(SkinInput, finished)},
            {"bool muted", asOFFSET(SkinInput, muted)},
            {"int ammo", asOFFSET(SkinInput, ammo)},
            {"int clip", asOFFSET(SkinInput, clip)},
            {"float sx", asOFFSET(SkinInput, sx)},
            {"float sy", asOFFSET(SkinInput, sy)},
            {"float sz", asOFFSET(SkinInput, sz)},
            {"float tx", asOFFSET(SkinInput, tx)},
            {"float ty", asOFFSET(SkinInput, ty)},
            {"float tz", asOFFSET(SkinInput, tz)},
            {"float width", asOFFSET(SkinInput, width)},
            {"float height", asOFFSET(SkinInput, height)},
        };
        for (const Property& p : properties)
            if (r >= 0) r = engine->RegisterObjectProperty("SkinInput", p.declaration, p.offset);
        // asCALL_THISCALL_ASGLOBAL binds `this` to a function the script sees as global, so each
        // skin's calls reach its own Impl.
        if (r >= 0)
            r = engine->RegisterGlobalFunction(
                "void DrawModel(uint, float, float, float, float, float, float, float)",
                asMETHOD(Impl, draw_model), asCALL_THISCALL_ASGLOBAL, this);
        if (r >= 0)
            r = engine->RegisterGlobalFunction("void DrawModelMatrix(uint, const array<float> &in)",
                                               asMETHOD(Impl, draw_model_matrix),
                                               asCALL_THISCALL_ASGLOBAL, this);
        if (r >= 0)
            r = engine->RegisterGlobalFunction("void PlaySound(uint, float, float)",
                                               asMETHOD(Impl, play_sound), asCALL_THISCALL_ASGLOBAL,
                                               this);
        if (r >= 0)
            r = engine->RegisterGlobalFunction("int ResourceIndex(const string &in)",
                                               asMETHOD(Impl, resource_index),
                                               asCALL_THISCALL_ASGLOBAL, this);
        if (r >= 0)
            r = engine->RegisterGlobalFunction("int Option(const string &in)",
                                               asMETHOD(Impl, option), asCALL_THISCALL_ASGLOBAL,
                                               this);
        if (r < 0) {
            error = "Skin script interface could not be registered";
            return false;
        }
        // One context serves the initialisers and each later update. Without the line callback no
        // time, depth or object limit would be enforced, so failing to set it fails the load.
        context = engine->CreateContext();
        if (!context || context->SetLineCallback(asMETHOD(Impl, line), this, asCALL_THISCALL) < 0) {
            error = "Skin script context could not be created";
            return false;
        }
        return true;
    }

    // Runs what the context was prepared for under a fresh budget.
    bool run(std::string& error, const char* what) {
        // Must be in place before Execute, or what the script allocates would have no owner and
        // escape the caps.
        const RunningSkin running(memory);
        begin_call();
        const int r = context->Execute();
        if (r == asEXECUTION_FINISHED) return true;
        // The sentence is put together while the context is still as Execute left it, before Abort
        // below.
        error = stopped(r, what);
        context->Abort();  // leave the context ready for the next Prepare
        return false;
    }

    // Fills `resources` and `models` in the order of the JSON array, and that position is the
    // number scripts use. It stops at the first bad entry and leaves the earlier ones in place,
    // which is harmless because load() then discards the whole Impl.
    bool read_resources(const nlohmann::json& list, std::string& error) {
        if (!list.is_array() || list.size() > lim::max_resources) {
            error = "Skin description has no valid resource list";
            return false;
        }
        for (const auto& entry : list) {
            if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
                error = "Skin resource has no name";
                return false;
            }
            SkinResource resource;
            resource.name = entry["name"].get<std::string>();
            // Absent fields are empty; present ones must be text.
            std::string kind, hand, path;
            const std::pair<const char*, std::string*> fields[] = {
                {"kind", &kind}, {"hand", &hand}, {"path", &path}};
            for (const auto& [key, text] : fields) {
                const auto it = entry.find(key);
                if (it == entry.end()) continue;
                if (!it->is_string()) {
                    error =
                        "Skin resource " + resource.name + " has a field that is not text: " + key;
                    return false;
                }
                *text = it->get<std::string>();
            }
            // A missing kind is empty text and falls through to the error, so every resource must
            // state one.
            if (kind == "model")
                resource.kind = skin_resource_kind::model;
            else if (kind == "image")
                resource.kind = skin_resource_kind::image;
            else if (kind == "sound")
                resource.kind = skin_resource_kind::sound;
            else {
                error = "Skin resource kind is unknown: " + resource.name;
                return false;
            }
            if (hand == "lower_arm")
                resource.hand_part = 1;
            else if (hand == "upper_arm")
                resource.hand_part = 2;
            else if (!hand.empty()) {
                error = "Skin resource hand part is unknown: " + resource.name;
                return false;
            }
            std::optional<Kv6Model> model;
            // A path is optional: a hand part may take its shape from the class overrides in
            // model_mesh. Models are read here, while images and sounds only have their path
            // checked and kept.
            if (!path.empty()) {
                const auto full = inside_pack(pack, path);
                if (!full) {
                    error = "Skin resource path leaves its pack: " + resource.name;
                    return false;
                }
                resource.path = *full;
                if (resource.kind == skin_resource_kind::model) {
                    std::string reason;
                    model = Kv6Model::load_file(*full, &reason);
                    if (!model) {
                        error = "Skin model " + resource.name + " failed to load: " + reason;
                        return false;
                    }
                }
            }
            // Both lists grow together and only after every check has passed, which keeps a
            // resource and its model at the same index.
            resources.push_back(std::move(resource));
            models.push_back(std::move(model));
        }
        return true;
    }
};

ScriptedWeapon::ScriptedWeapon() : impl_(std::make_unique<Impl>()) {}
ScriptedWeapon::~ScriptedWeapon() = default;

bool ScriptedWeapon::load(const std::filesystem::path& description, std::string& error,
                          const SkinVariantSelection& selection) {
    // Everything is prepared in a new Impl, so a failed load leaves the skin already in use, its
    // frame and its failure state as they were.
    auto fresh = std::make_unique<Impl>();
    Impl& impl = *fresh;
    impl.pack = description.parent_path();
    const auto text = read_small_file(description, skin_variant_limits::max_description_bytes);
    if (!text) {
        error = "Skin description cannot be read: " + description.string();
        return false;
    }
    nlohmann::json document;
    try {
        // Thrown so that a nesting fault takes the same path as a parse error and gets the same
        // opening words.
        if (const auto fault = core::json_nesting_fault(*text)) throw std::runtime_error(*fault);
        document = nlohmann::json::parse(*text);
    } catch (const std::exception& e) {
        error = std::string("Skin description is not valid JSON: ") + e.what();
        return false;
    }
    if (!document.is_object() || !document.contains("script") || !document["script"].is_string()) {
        error = "Skin description names no script";
        return false;
    }
    try {
        // The variant and resources are in place before any script code runs, so Option() and
        // ResourceIndex() already work in global initialisers.
        impl.variant = resolve_skin_variant(load_skin_variants(description), selection);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // A description without a resource list counts as having an empty one and can still load.
    if (!impl.read_resources(document.value("resources", nlohmann::json::array()), error))
        return false;
    const auto script_path = inside_pack(impl.pack, document["script"].get<std::string>());
    if (!script_path) {
        error = "Skin script path leaves its pack";
        return false;
    }
    const auto code = read_small_file(*script_path, lim::max_script_bytes);
    if (!code) {
        error = "Skin script cannot be read: " + script_path->string();
        return false;
    }
    // Has to come before Build, which is what the limits protect. The assignment also clears any
    // text the caller left in `error`, so a successful load returns with it empty.
    error = script_nesting_error(*code, lim::max_nesting, lim::max_type_nesting);
    if (!error.empty()) return false;
    if (!impl.register_interface(error)) return false;
    asIScriptModule* module = impl.engine->GetModule("skin", asGM_ALWAYS_CREATE);
    if (module->AddScriptSection("skin", code->data(), code->size()) < 0 || module->Build() < 0) {
        error = "Skin script failed to compile: " +
                (impl.messages.empty() ? std::string("unknown error") : impl.messages);
        return false;
    }
    impl.tick = module->GetFunctionByDecl(tick_declaration);
    if (!impl.tick) {
        error = "Skin script has no NativeTick(const SkinInput &in)";
        return false;
    }
    // Global initialisers run under the same limits as a frame.
    impl.deadline = impl_->deadline;
    // Declared after `fresh`, so on an early return it is undone before the Impl holding this
    // memory record is destroyed.
    const RunningSkin running(impl.memory);
    impl.begin_call();
    // ResetGlobalVars runs on the skin's own context, so line() watches the initialisers too. Its
    // result is no execution state, hence the reasons are picked out of `stop` and `refused` here.
    if (module->ResetGlobalVars(impl.context) < 0) {
        error = impl.stop == Impl::Stop::budget  ? budget_message
                : impl.stop == Impl::Stop::depth ? impl.stopped(0, "the global initialisers")
                : impl.stop == Impl::Stop::memory || impl.memory.refused
                    ? memory_limit_message
                    : "Skin script globals failed to initialise";
        return false;
    }
    impl.loaded = true;
    // The old Impl and its engine are destroyed here, so references obtained earlier from frame(),
    // resources(), variant() or failure() are no longer valid.
    impl_ = std::move(fresh);
    return true;
}

// Runs one frame of the script. False comes with the reason in `error`; frame() may then still
// hold the draws made before the script stopped, so the result has to be checked before using
// them.
bool ScriptedWeapon::update(const SkinInput& input, std::string& error) {
    Impl& impl = *impl_;
    if (!impl.loaded) {
        error = "Skin is not loaded";
        return false;
    }
    // Emptied before the failure test, so a disabled skin shows nothing instead of repeating its
    // last frame.
    impl.frame = {};
    if (!impl.failure.empty()) {
        error = "Skin is disabled after an earlier failure: " + impl.failure;
        return false;
    }
    SkinInput copy = input;  // the script gets its own copy
    // The context keeps the address of `copy`, not its contents, so `copy` has to live until run()
    // returns.
    if (impl.context->Prepare(impl.tick) < 0 || impl.context->SetArgAddress(0, &copy) < 0)
        error = "Skin script could not be prepared";
    else if (impl.run(error, "NativeTick"))
        return true;
    // Any failure here is final for this Impl, even a single frame over budget; a successful
    // load() replaces the Impl and with it the failure.
    impl.failure = error;
    return false;
}

const std::string& ScriptedWeapon::failure() const {
    return impl_->failure;
}

void ScriptedWeapon::set_call_deadline(std::chrono::microseconds deadline) {
    // Works before the first load as well, since the constructor makes an empty Impl, and load()
    // carries the value over to the new one.
    impl_->deadline = deadline;
}

const SkinFrame& ScriptedWeapon::frame() const {
    return impl_->frame;
}
const std::vector<SkinResource>& ScriptedWeapon::resources() const {
    return impl_->resources;
}
const SkinVariant& ScriptedWeapon::variant() const {
    return impl_->variant;
}
bool ScriptedWeapon::loaded() const {
    return impl_->loaded;
}

// Builds the mesh of one model resource. A hand part uses the class's own arm when the overrides
// have one, with part 1 as the lower arm and 2 as the upper, and falls back to the model from the
// pack. With neither, or for another kind of resource, the mesh is empty.
ChunkMesh ScriptedWeapon::model_mesh(std::size_t resource, VxlColor color,
                                     const ClassModelOverrides* overrides) const {
    const Impl& impl = *impl_;
    if (resource >= impl.resources.size() ||
        impl.resources[resource].kind != skin_resource_kind::model)
        return {};
    const Kv6Model* source = impl.models[resource] ? &*impl.models[resource] : nullptr;
    const std::uint8_t hand = impl.resources[resource].hand_part;
    if (overrides && hand != 0) {
        const auto it = overrides->parts.find(hand == 1 ? "arm_lower" : "arm_upper");
        if (it != overrides->parts.end()) source = &it->second;
    }
    if (!source) return {};
    // Coloured on a copy, so the stored model can be given another colour on the next call. Each
    // call copies and meshes anew, so a result needed every frame is worth keeping.
    Kv6Model model = *source;
    model.apply_default_color(color);
    return model.mesh(ChunkMesherConfig{}, {1.0f, 1.0f, 1.0f});
}

}  // namespace quarrion::world

#undef AS_USE_NAMESPACE
