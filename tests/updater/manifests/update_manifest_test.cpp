/*
 * Checks how parse_update_manifest turns JSON text into an UpdateManifest, which texts it refuses,
 * and the exact message for most refusals. The tests start from a small valid manifest, change one
 * part of it, write it out as text and parse that text. Most of them are tables whose rows pair an
 * edit or a value with the expected message, where an empty message means that the manifest must
 * be accepted. The last two tests call the helpers for mirror URLs and default targets directly.
 * Messages are compared word for word, so rewording one in the parser breaks its row here.
 */
#include "updater/manifests/update_manifest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace quarrion::updater {
namespace {

using json = nlohmann::json;

// Kept in lower case because tests that feed upper-case or mixed-case copies expect the stored
// digest to equal this one.
const std::string digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// These fields are accepted as they stand, so a test that changes one of them sees the effect of
// that change alone. No target is set, so the component's name decides where it goes.
json component(const std::string& version = "1.4.0") {
    return json{{"version", version},
                {"package", "pkg.zip"},
                {"urls", json::array({"https://a.example/pkg.zip", "https://b.example/pkg.zip"})},
                {"size", 1234},
                {"sha256", digest}};
}

// The braced pairs become a JSON object because each is a two-element list that starts with a
// string.
json manifest_with(json components) {
    return json{{"schema", 2},
                {"product", "Quarrion"},
                {"channel", "stable"},
                {"components", std::move(components)}};
}

json basic_manifest() {
    return manifest_with(json{{"client", component()}});
}

struct Parsed {
    std::optional<UpdateManifest> manifest;
    std::string error;
};

// The error text is filled in beforehand so that a test can tell a parser that leaves it alone on
// success from one that clears it.
Parsed parse(const std::string& text) {
    Parsed parsed;
    parsed.error = "untouched";
    parsed.manifest = parse_update_manifest(text, parsed.error);
    return parsed;
}

// Going through text runs the real JSON reader. dump() writes a NUL byte inside a string as an
// escape, so names with embedded NUL bytes reach the parser whole.
Parsed parse(const json& document) {
    return parse(document.dump());
}

// Covers the accepted forms in one document: optional fields, unknown keys at both levels, a list
// given as a single string or as null, and targets that come from the component name.
TEST(UpdateManifest, ReadsAFullManifest) {
    json client = component();
    client["root"] = "Quarrion-1.4.0";
    client["preserve"] = json::array({"config/*.json", "logs"});
    client["protocol"] = 168;
    client["hosting_server"] = ">=1.4.0 <1.5.0";
    client["required"] = true;
    client["unknown"] = "ignored";
    json server = component("1.4.1");
    // A bare string where a list is expected is read as a list with one entry.
    server["mirror_directories"] = "maps";
    // Null stands for an empty list here, whereas a null "required" at the top level is a type
    // error.
    server["remove"] = nullptr;
    json retail = component("1.0.0");
    // The same digest in upper case, which must come back in lower case.
    retail["sha256"] = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    json document =
        manifest_with(json{{"server", server}, {"client", client}, {"retail_assets", retail}});
    document["published"] = "2026-12-01";
    document["notes_url"] = "not checked";
    document["required"] = true;
    document["extra"] = json::object();

    const Parsed parsed = parse(document);
    // Stops the test here on failure, since the next lines dereference the manifest.
    ASSERT_TRUE(parsed.manifest) << parsed.error;
    EXPECT_EQ(parsed.error, "untouched");
    const UpdateManifest& m = *parsed.manifest;
    EXPECT_EQ(m.schema, 2);
    EXPECT_EQ(m.product, "Quarrion");
    EXPECT_EQ(m.channel, "stable");
    EXPECT_EQ(m.published, "2026-12-01");
    EXPECT_EQ(m.notes_url, "not checked");
    EXPECT_TRUE(m.required);
    ASSERT_EQ(m.components.size(), 3u);
    // nlohmann::json keeps object keys sorted, so the components arrive by name and not in the
    // order in which they were listed above.
    EXPECT_EQ(m.components[0].name, "client");
    EXPECT_EQ(m.components[1].name, "retail_assets");
    EXPECT_EQ(m.components[2].name, "server");

    const ComponentRelease* c = m.component(component_client);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->version, "1.4.0");
    EXPECT_EQ(c->urls.size(), 2u);
    EXPECT_EQ(c->size, 1234u);
    EXPECT_EQ(c->root, "Quarrion-1.4.0");
    // No target was given, and the default for client is the empty path.
    EXPECT_EQ(c->target, "");
    EXPECT_EQ(c->preserve, (std::vector<std::string>{"config/*.json", "logs"}));
    EXPECT_EQ(c->protocol, 168);
    EXPECT_EQ(c->hosting_server, ">=1.4.0 <1.5.0");
    EXPECT_TRUE(c->required);

    const ComponentRelease* s = m.component(component_server);
    ASSERT_NE(s, nullptr);
    // This one was not given either: it is the default target for the name server.
    EXPECT_EQ(s->target, "server");
    EXPECT_EQ(s->mirror_directories, (std::vector<std::string>{"maps"}));
    EXPECT_TRUE(s->remove.empty());
    EXPECT_FALSE(s->protocol);

    const ComponentRelease* r = m.component(component_retail_assets);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->target, "assets/original");
    EXPECT_EQ(r->sha256, digest);

    // The lookup is case-sensitive and answers an unknown name with a null pointer, as it does on
    // a manifest with no components.
    EXPECT_EQ(m.component("Client"), nullptr);
    EXPECT_EQ(UpdateManifest{}.component("client"), nullptr);
}

using Edit = std::function<void(json&)>;

// Returns a reference into document, so edits change it in place and the reference must not
// outlive it. Indexing a key that does not exist would create it.
json& client_of(json& document) {
    return document["components"]["client"];
}

// The edits here receive the whole document, unlike those in ComponentMessages, which receive just
// the client component.
TEST(UpdateManifest, TopLevelMessages) {
    struct Case {
        Edit edit;
        std::string message;
    };
    // The number 4294967298 is 2^32 + 2, so cutting it to 32 bits would give 2 and let an unknown
    // schema pass. In the same way 2.9 would become 2 if its fraction were dropped. A boolean is
    // still read as a number, which is why true is reported as schema 1.
    const Case cases[] = {
        {[](json& d) { d["components"] = json::object(); }, "update manifest lists no components"},
        {[](json& d) { d["components"] = json::array(); },
         "components must be an object keyed by component name"},
        {[](json& d) { d.erase("components"); },
         "update manifest JSON: [json.exception.out_of_range.403] key 'components' not found"},
        {[](json& d) { d.erase("schema"); },
         "update manifest JSON: [json.exception.out_of_range.403] key 'schema' not found"},
        {[](json& d) { d["schema"] = "2"; },
         "update manifest JSON: [json.exception.type_error.302] type must be number, but is "
         "string"},
        {[](json& d) { d["schema"] = 3; }, "unsupported update manifest schema 3"},
        {[](json& d) { d["schema"] = -2; }, "unsupported update manifest schema -2"},
        {[](json& d) { d["schema"] = true; }, "unsupported update manifest schema 1"},
        // Out of range or fractional numbers are refused, never converted.
        {[](json& d) { d["schema"] = 2.9; }, "unsupported update manifest schema 2.9"},
        {[](json& d) { d["schema"] = 4294967298.0; },
         "unsupported update manifest schema 4294967298.0"},
        {[](json& d) { d["schema"] = 4294967298; },
         "unsupported update manifest schema 4294967298"},
        {[](json& d) { d["product"] = "quarrion"; },
         "update manifest is for 'quarrion', not Quarrion"},
        {[](json& d) { d["channel"] = 5; },
         "update manifest JSON: [json.exception.type_error.302] type must be string, but is "
         "number"},
        {[](json& d) { d["required"] = nullptr; },
         "update manifest JSON: [json.exception.type_error.302] type must be boolean, but is null"},
    };
    for (const Case& c : cases) {
        // Each row edits its own copy, so a key erased by one row is back for the next.
        json document = basic_manifest();
        c.edit(document);
        const Parsed parsed = parse(document);
        EXPECT_FALSE(parsed.manifest) << c.message;
        EXPECT_EQ(parsed.error, c.message);
    }
}

TEST(UpdateManifest, SchemaWithIntegralFractionIsAccepted) {
    json document = basic_manifest();
    // Written out as 2.0, this is read back as a floating-point number, so the check has to go by
    // value and not by JSON type.
    document["schema"] = 2.0;
    EXPECT_TRUE(parse(document).manifest);
}

TEST(UpdateManifest, SyntaxAndShapeErrors) {
    // A trailing comma, text after the document and comments are errors, and so is valid JSON that
    // is not an object. Just the prefix is compared, because the rest of the message depends on
    // the kind of error.
    for (const std::string text :
         {"", "{", "{\"schema\": 2,}", "{} x", "/* c */ {}", "[1]", "\"text\""}) {
        const Parsed parsed = parse(text);
        EXPECT_FALSE(parsed.manifest) << text;
        EXPECT_TRUE(parsed.error.starts_with("update manifest JSON: [json.exception."))
            << parsed.error;
    }
    // The explicit std::string selects the text overload. A plain literal converts to both
    // std::string and json, and the call would be ambiguous.
    EXPECT_EQ(parse(std::string("[1]")).error,
              "update manifest JSON: [json.exception.type_error.304] cannot use at() with array");
    // A "schema" nested past the limit would be written into its message.
    const Parsed deep =
        parse(R"({"schema":)" + std::string(300'000, '[') + std::string(300'000, ']') + "}");
    // The outer brace is level 1, so the 128th bracket opens level 129 and is refused. It follows
    // the ten bytes of the opening brace, the key and the colon, which puts it at offset 10 + 127
    // = 137, counted from zero.
    EXPECT_FALSE(deep.manifest);
    EXPECT_EQ(deep.error,
              "update manifest JSON: parse error at byte 137: nesting deeper than 128 "
              "levels");
}

// Fixes the rules for the fields of a component. Messages about a single field start with the
// component name, those about a list entry start with the name of the list, and missing keys or
// wrong types carry the JSON library's own text.
TEST(UpdateManifest, ComponentMessages) {
    struct Case {
        Edit edit;
        std::string message;
    };
    const std::string name32(32, 'a');
    // Strings with a NUL byte are built with an explicit length, since the constructor would
    // otherwise stop at the NUL and "p.zip" would pass as a plain name. The target rows compare
    // the first step without regard to case and as a whole: "Update/x" is refused, "updates" is
    // not. A leading "./" is accepted in root but refused in target. For protocol, 3000000000 is
    // above the 32-bit maximum of 2147483647.
    const Case cases[] = {
        {[](json& c) { c["version"] = "1.4"; }, ""},
        {[](json& c) { c["version"] = "one"; }, "client: version is not semver: one"},
        {[](json& c) { c.erase("version"); },
         "update manifest JSON: [json.exception.out_of_range.403] key 'version' not found"},
        {[](json& c) { c["package"] = ""; }, "client: package must be a plain file name"},
        {[](json& c) { c["package"] = "a/b.zip"; }, "client: package must be a plain file name"},
        {[](json& c) { c["package"] = "a\\b.zip"; }, "client: package must be a plain file name"},
        {[](json& c) { c["package"] = "c:b.zip"; }, "client: package must be a plain file name"},
        // A NUL byte in a name that becomes a path is refused wherever it stands.
        {[](json& c) { c["package"] = std::string("p.zip\0/x", 8); },
         "client: package must be a plain file name"},
        {[](json& c) { c["root"] = std::string("pkg\0/..", 7); },
         "client: root must be a relative path inside the archive"},
        {[](json& c) { c["target"] = std::string("bin\0x", 5); },
         "client: target must be a relative folder outside update/"},
        {[](json& c) { c["preserve"] = json::array({std::string("a\0b", 3)}); },
         "preserve entry is not a safe relative path: " + std::string("a\0b", 3)},
        {[](json& c) { c["urls"] = json::array(); }, "client: urls must list at least one mirror"},
        {[](json& c) { c["urls"] = nullptr; }, "client: urls must list at least one mirror"},
        {[](json& c) { c["urls"] = "https://one.example/p.zip"; }, ""},
        {[](json& c) { c["urls"] = json::array({"HTTPS://UPPER.EXAMPLE/p.zip"}); }, ""},
        {[](json& c) {
             // Plain http is accepted for loopback hosts, with or without a port.
             c["urls"] = json::array({"http://127.0.0.1:8080/p.zip", "http://localhost/p"});
         },
         ""},
        {[](json& c) {
             // One unacceptable mirror refuses the whole manifest even though the first one is
             // fine, and the message quotes the mirror at fault.
             c["urls"] = json::array({"https://a.example/p", "http://example.com/p.zip"});
         },
         "client: mirror URL must use https: http://example.com/p.zip"},
        {[](json& c) { c["urls"] = json::array({1}); },
         "update manifest JSON: [json.exception.type_error.302] type must be string, but is "
         "number"},
        {[](json& c) { c["size"] = 0; }, "client: size must be the package size in bytes"},
        {[](json& c) { c["size"] = -1; }, "client: size must be the package size in bytes"},
        {[](json& c) { c["size"] = 1e30; }, "client: size must be the package size in bytes"},
        {[](json& c) { c["size"] = 12.5; }, "client: size must be the package size in bytes"},
        {[](json& c) { c["size"] = 1048576.0; }, ""},
        {[](json& c) { c["size"] = "12"; },
         "update manifest JSON: [json.exception.type_error.302] type must be number, but is "
         "string"},
        {[](json& c) { c["size"] = true; },
         "update manifest JSON: [json.exception.type_error.302] type must be number, but is "
         "boolean"},
        {[](json& c) { c["sha256"] = digest.substr(1); }, "client: sha256 must be 64 hex digits"},
        {[](json& c) { c["sha256"] = digest + "0"; }, "client: sha256 must be 64 hex digits"},
        {[](json& c) { c["root"] = "../x"; },
         "client: root must be a relative path inside the archive"},
        {[](json& c) { c["root"] = "a/../b"; },
         "client: root must be a relative path inside the archive"},
        {[](json& c) { c["root"] = "a\\..\\b"; },
         "client: root must be a relative path inside the archive"},
        {[](json& c) { c["root"] = "C:pkg"; },
         "client: root must be a relative path inside the archive"},
        {[](json& c) { c["root"] = "/pkg"; },
         "client: root must be a relative path inside the archive"},
        {[](json& c) { c["root"] = "./pkg"; }, ""},
        {[](json& c) { c["root"] = "top\\pkg"; }, ""},
        {[](json& c) { c["root"] = ""; }, ""},
        {[](json& c) { c["target"] = "update"; },
         "client: target must be a relative folder outside update/"},
        {[](json& c) { c["target"] = "Update/x"; },
         "client: target must be a relative folder outside update/"},
        {[](json& c) { c["target"] = "./x"; },
         "client: target must be a relative folder outside update/"},
        {[](json& c) { c["target"] = "x/./y"; },
         "client: target must be a relative folder outside update/"},
        {[](json& c) { c["target"] = "/x"; },
         "client: target must be a relative folder outside update/"},
        {[](json& c) { c["target"] = "updates"; }, ""},
        {[](json& c) { c["target"] = ""; }, ""},
        {[](json& c) { c["preserve"] = json::array({""}); },
         "preserve entry is not a safe relative path: "},
        {[](json& c) { c["preserve"] = json::array({"update/x"}); },
         "preserve entry is not a safe relative path: update/x"},
        {[](json& c) { c["preserve"] = json::array({"a/../b"}); },
         "preserve entry is not a safe relative path: a/../b"},
        {[](json& c) {
             // The first entry passes, so the message shows that entries are checked one by one
             // and that the refused one is quoted.
             c["mirror_directories"] = json::array({"ok", ".."});
         },
         "mirror_directories entry is not a safe relative path: .."},
        {[](json& c) {
             // An object in place of a list has its values read as the entries: the key "k" is
             // dropped and "update" is checked.
             c["remove"] = json::object({{"k", "update"}});
         },
         "remove entry is not a safe relative path: update"},
        {[](json& c) { c["remove"] = json::array({true}); },
         "update manifest JSON: [json.exception.type_error.302] type must be string, but is "
         "boolean"},
        {[](json& c) { c["protocol"] = 3000000000.0; },
         "client: protocol must be a 32-bit integer"},
        {[](json& c) { c["protocol"] = 1.5; }, "client: protocol must be a 32-bit integer"},
        {[](json& c) { c["protocol"] = -5; }, ""},
        {[](json& c) { c["hosting_server"] = "~1.0"; },
         "client: invalid hosting_server constraint ~1.0"},
        {[](json& c) {
             // The constraint may also come from "server" under "requires". The message still
             // calls it hosting_server, because both keys fill the same field.
             c["requires"] = json{{"server", "bad"}};
         },
         "client: invalid hosting_server constraint bad"},
        {[](json& c) { c["requires"] = "not an object"; }, ""},
        {[](json& c) {
             // This row shows only that an empty hosting_server beside a valid requirement is
             // accepted. It does not check which of the two is stored.
             c["requires"] = json{{"server", ">=1.0"}};
             c["hosting_server"] = "";
         },
         ""},
    };
    for (const Case& c : cases) {
        json document = basic_manifest();
        c.edit(client_of(document));
        const Parsed parsed = parse(document);
        // An accepted row prints the edited component on failure, since its empty message could
        // not tell which row it was.
        if (c.message.empty()) {
            EXPECT_TRUE(parsed.manifest) << client_of(document).dump() << ": " << parsed.error;
        } else {
            EXPECT_FALSE(parsed.manifest) << c.message;
            EXPECT_EQ(parsed.error, c.message);
        }
    }
}

// ComponentMessages shows that these forms are accepted; this test checks what they are turned
// into.
TEST(UpdateManifest, StoredValues) {
    json document = basic_manifest();
    // Mixed case on purpose, so that lowering has to work digit by digit.
    client_of(document)["sha256"] =
        "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410ff61f20015ad";
    client_of(document)["requires"] = json{{"server", ">=1.0"}};
    // A floating-point number without a fraction is stored as the integer 1048576.
    client_of(document)["size"] = 1048576.0;
    client_of(document)["urls"] = "https://one.example/p.zip";
    const Parsed parsed = parse(document);
    ASSERT_TRUE(parsed.manifest) << parsed.error;
    // The reference points into parsed, which must stay alive while it is used. Index 0 is the
    // client, the sole component of this manifest.
    const ComponentRelease& c = parsed.manifest->components[0];
    EXPECT_EQ(c.sha256, digest);
    EXPECT_EQ(c.hosting_server, ">=1.0");
    EXPECT_EQ(c.size, 1048576u);
    EXPECT_EQ(c.urls, (std::vector<std::string>{"https://one.example/p.zip"}));
}

TEST(UpdateManifest, ComponentNames) {
    struct Case {
        std::string name;
        bool valid;
    };
    // The limit is 32 characters. Lower-case letters, the digit, the underscore and the hyphen in
    // these rows pass, while upper case, dots, spaces and the empty name are refused.
    const Case cases[] = {
        {std::string(32, 'a'), true},
        {std::string(33, 'a'), false},
        {"my_comp-2", true},
        {"Client", false},
        {"a.b", false},
        {"a b", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The manifest holds a single component, so no overlap message can hide the one about the
        // name.
        const Parsed parsed = parse(manifest_with(json{{c.name, component()}}));
        EXPECT_EQ(parsed.manifest.has_value(), c.valid) << c.name;
        if (!c.valid) {
            EXPECT_EQ(parsed.error, "invalid component name '" + c.name + "'");
        }
    }
}

// Two components may not share a target folder, and neither may sit inside the other's, except
// below a component whose target is the empty path: client and server pass together. The message
// names the outer component first and gives the inner path, so server comes before plugins
// although plugins sorts first.
TEST(UpdateManifest, Overlaps) {
    struct Case {
        json components;
        std::string message;
    };
    json with_target = component();
    // Differs in case from the first step of "assets/client", the default target of assets, so
    // this overlap is found only if case is ignored.
    with_target["target"] = "Assets";
    json mirrors_assets = component();
    // Mirroring a folder that contains another component's target is refused. Here "assets"
    // contains "assets/client".
    mirrors_assets["mirror_directories"] = json::array({"assets"});
    json mirrors_beside = component();
    // No other component lives below "maps", so mirroring it next to assets is accepted.
    mirrors_beside["mirror_directories"] = json::array({"maps"});
    json nested = component();
    nested["target"] = "server/plugins";
    // The names one and two have no default target of their own, so both fall to the empty path
    // and collide there.
    const Case cases[] = {
        {json{{"one", component()}, {"two", component()}},
         "components 'one' and 'two' overlap at ''"},
        {json{{"x", with_target}, {"assets", component()}},
         "components 'x' and 'assets' overlap at 'assets/client'"},
        {json{{"client", component()}, {"server", component()}}, ""},
        {json{{"client", mirrors_assets}, {"assets", component()}},
         "client mirrors 'assets', which contains component assets"},
        {json{{"client", mirrors_beside}, {"assets", component()}}, ""},
        {json{{"plugins", nested}, {"server", component()}},
         "components 'server' and 'plugins' overlap at 'server/plugins'"},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(manifest_with(c.components));
        if (c.message.empty()) {
            EXPECT_TRUE(parsed.manifest) << parsed.error;
        } else {
            EXPECT_FALSE(parsed.manifest);
            EXPECT_EQ(parsed.error, c.message);
        }
    }
}

TEST(UpdateManifest, AcceptableUrl) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"https://", true},
        {"HTTPS://host.example/p", true},
        {"https:/", false},
        {"http://127.0.0.1", true},
        {"http://127.0.0.1:8080/p.zip", true},
        {"http://localhost", true},
        {"HTTP://LOCALHOST:99/x?y#z", true},
        {"http://localhost/p", true},
        {"http://[::1]:8080/p", true},
        {"http://localhost.example.com/p", false},
        {"http://127.0.0.1.example.com/p", false},
        {"http://localhostx/p", false},
        {"http://example.com/", false},
        {"ftp://localhost/", false},
        // The loopback exception looks at the parsed host, not at a prefix.
        {"http://localhost:x@elsewhere/", false},
        {"http://localhost@elsewhere/", false},
        {"http://user@localhost/", false},
        {"http://user:pw@127.0.0.1/", false},
        {"http://@localhost/", false},
        {"http://127.0.0.1:notaport/", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(acceptable_url(c.url), c.ok) << c.url;
}

// A name without an entry gets the empty target, as client does. The match is case-sensitive, so
// "Server" counts as unknown.
TEST(UpdateManifest, DefaultTargets) {
    EXPECT_EQ(default_component_target("server"), "server");
    EXPECT_EQ(default_component_target("assets"), "assets/client");
    EXPECT_EQ(default_component_target("retail_assets"), "assets/original");
    EXPECT_EQ(default_component_target("client"), "");
    EXPECT_EQ(default_component_target("Server"), "");
}

}  // namespace
}  // namespace quarrion::updater
