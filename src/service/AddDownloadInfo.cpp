#include "service/AddDownloadInfo.h"

#include "records/SafeFileName.h"

#include <nlohmann/json.hpp>

#include <string>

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
        character belongs in one either. Trimmed like a header value. The
        text ends at its first NUL, as every JSON text read here. */
    juce::String cleanReferer (const json& link)
    {
        const auto it = link.find ("referer");
        if (it == link.end() || ! it->is_string())
            return {};

        // Byte by byte: no byte of a multi-byte UTF-8 character is below 0x80.
        std::string clean;
        for (auto* p = it->get_ref<const json::string_t&>().c_str(); *p != 0; ++p)
            if (static_cast<unsigned char> (*p) >= 0x20 && *p != 0x7f)
                clean += *p;

        return juce::String::fromUTF8 (clean.c_str()).trim();
    }

    bool isLongerThan (const json& object, const char* name, size_t limit)
    {
        const auto it = object.find (name);
        return it != object.end() && it->is_string() && it->get_ref<const json::string_t&>().size() > limit;
    }

    /** The first text member of the links past its limit, or nullptr.
        Looked at before any text is decoded or cleaned. Elements of the
        wrong type are left for readLink to refuse. */
    const char* firstTooLong (const json& links)
    {
        for (const auto& link : links)
        {
            if (! link.is_object())
                continue;

            for (auto* name : { "url", "referer" })
                if (isLongerThan (link, name, AddDownloadInfo::maxUrlBytes))
                    return name;

            if (isLongerThan (link, "filename", AddDownloadInfo::maxFileNameBytes))
                return "filename";

            const auto headers = link.find ("headers");
            if (headers == link.end() || ! (headers->is_array() || headers->is_object()))
                continue;

            for (const auto& entry : *headers)
                if (entry.is_object() && (isLongerThan (entry, "key", AddDownloadInfo::maxHeaderBytes)
                                           || isLongerThan (entry, "value", AddDownloadInfo::maxHeaderBytes)))
                    return "headers";
        }

        return nullptr;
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
        link.referer = cleanReferer (*object);

        // The name comes from a web page: it must never reach a folder as a
        // path. Empty stays empty, so the name from the URL is used instead.
        const auto filename = memberStringOr (*object, "filename", {});
        link.filename = filename.isEmpty() ? juce::String() : makeSafeFileName (filename);

        return readHeaders (*object, link.headers);
    }
}

AddDownloadInfo::ParseResult AddDownloadInfo::parse (const std::string& body, AddDownloadInfo& result,
                                                     juce::String* refusedMember)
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

    if (const auto* name = firstTooLong (*links))
    {
        if (refusedMember != nullptr)
            *refusedMember = name;
        return ParseResult::tooLong;
    }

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
