#include "service/AddDownloadInfo.h"

#include "records/SafeFileName.h"

#include <nlohmann/json.hpp>

namespace
{
    using json = nlohmann::json;

    /** The text of a JSON string, else the fallback; other types are not
        converted. A juce::String cannot hold a NUL: the text ends at the
        first one. */
    juce::String jsonStringOr (const json& value, const juce::String& fallback)
    {
        if (! value.is_string())
            return fallback;

        return juce::String::fromUTF8 (value.get_ref<const json::string_t&>().c_str());
    }

    juce::String memberStringOr (const json& object, const char* name, const juce::String& fallback)
    {
        const auto it = object.find (name);
        return it == object.end() ? fallback : jsonStringOr (*it, fallback);
    }

    /** The referer becomes a request header line: a CR or LF in it would
        add header lines of the page's choosing, and no other control
        character belongs in one either. Trimmed like a header value. */
    juce::String cleanReferer (const juce::String& text)
    {
        juce::String clean;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p >= 0x20 && *p != 0x7f)
                clean += *p;
        return clean.trim();
    }

    /** An object, with null read as an empty one; nullptr for any other type. */
    const json* asObject (const json& value)
    {
        static const json empty = json::object();

        if (value.is_null())
            return &empty;
        return value.is_object() ? &value : nullptr;
    }

    bool readHeaders (const json& link, HeaderMap& headers)
    {
        const auto it = link.find ("headers");
        if (it == link.end() || it->is_null())
            return true;

        // An object's values come in the order of its member names, which is
        // how the JSON library keeps them.
        if (! it->is_array() && ! it->is_object())
            return false;

        for (const auto& entry : *it)
        {
            const auto* header = asObject (entry);
            if (header == nullptr)
                return false;

            setHeader (headers, memberStringOr (*header, "key", {}), memberStringOr (*header, "value", {}));
        }

        return true;
    }

    bool readLink (const json& element, DownloadLink& link)
    {
        const auto* object = asObject (element);
        if (object == nullptr)
            return false;

        link.url = memberStringOr (*object, "url", {});
        link.referer = cleanReferer (memberStringOr (*object, "referer", {}));

        // The name comes from a web page: it must never reach a folder as a
        // path. Empty stays empty, so the name from the URL is used instead.
        const auto filename = memberStringOr (*object, "filename", {});
        link.filename = filename.isEmpty() ? juce::String() : makeSafeFileName (filename);

        return readHeaders (*object, link.headers);
    }
}

AddDownloadInfo::ParseResult AddDownloadInfo::parse (const std::string& body, AddDownloadInfo& result)
{
    json document;

    try
    {
        // As a C string: the text ends at its first NUL.
        document = json::parse (body.c_str());
    }
    catch (const json::exception&)
    {
        return ParseResult::malformed;
    }

    const auto* object = asObject (document);
    if (object == nullptr)
        return ParseResult::malformed;

    const auto links = object->find ("links");
    if (links == object->end() || ! links->is_array())
        return ParseResult::noLinks;

    AddDownloadInfo info;
    info.command = memberStringOr (*object, "command", "add");

    for (const auto& element : *links)
    {
        DownloadLink link;
        if (! readLink (element, link))
            return ParseResult::malformed;

        info.links.add (std::move (link));
    }

    result = std::move (info);
    return ParseResult::links;
}
