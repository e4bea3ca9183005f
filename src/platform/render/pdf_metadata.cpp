// The document's information, its XMP packet and its output intent.

#include "platform/render/pdf_metadata.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/render/local_files.h"
#include "platform/render/pdf_numbers.h"
#include "platform/text/cp1252.h"
#include "platform/voice/voice.h"

namespace koru2::render::pdf {
namespace {

// A Windows-1252 text as XML character data.
std::string xml(std::string_view cp1252) {
  std::string out;
  // Escaping comes after the conversion to UTF-8 and can go byte by byte, since every byte of a
  // multi-byte character is 0x80 or above and matches none of the cases. Quotes are left alone, so
  // the result suits element text but not attribute values.
  for (char c : cp1252_to_utf8(cp1252)) {
    // With a signed char, accented letters would be negative, pass the test for control characters
    // and turn into spaces.
    const auto u = static_cast<unsigned char>(c);
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (u < 0x20) out += ' ';
    else out += c;
  }
  return out;
}

}  // namespace

void write_info(PdfFile& file, int object, const PrintDocument& doc) {
  std::string& o = file.begin(object);
  o += "<<";
  // Empty fields are left out entirely, here and in the XMP packet; the two must state the same
  // values, so a change to one belongs in the other.
  if (!doc.title.empty()) {
    o += "/Title";
    put_text_string(o, doc.title);
  }
  if (!doc.subject.empty()) {
    o += "/Subject";
    put_text_string(o, doc.subject);
  }
  if (!doc.author.empty()) {
    o += "/Author";
    put_text_string(o, doc.author);
  }
  o += "/Creator(koru2)/Producer(koru2)";
  // A year of zero or less means no date, and the entry is omitted.
  if (doc.year > 0) {
    char date[32];
    // Each part is clamped by itself, which keeps the digits at fixed width and the text within
    // the buffer: year 2024, month 13, day 0 becomes (D:20241201000000Z). The day's limit is 31
    // whatever the month.
    std::snprintf(date, sizeof date, "(D:%04d%02d%02d000000Z)", std::clamp(doc.year, 1, 9999),
                  std::clamp(doc.month, 1, 12), std::clamp(doc.day, 1, 31));
    o += "/CreationDate";
    o += date;
  }
  o += ">>";
  file.end();
}

// The document's information again as XMP, as archives and search tools read it; not
// compressed, so that tools that look for it in the file find it.
int write_metadata(PdfFile& file, const PrintDocument& doc) {
  // The three bytes in the begin attribute are the UTF-8 byte order mark, which tells readers the
  // packet's encoding; the text added below must therefore be UTF-8, as xml() returns it.
  std::string x =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\"\n"
      " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
      " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
      " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
      "<dc:format>application/pdf</dc:format>\n";
  const std::string lang = xml(doc.language.empty() ? "es-CO" : doc.language);
  if (!doc.title.empty())
    x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml(doc.title) + "</rdf:li></rdf:Alt></dc:title>\n";
  // The author text goes in as a single list entry, even if it holds several names.
  if (!doc.author.empty())
    x += "<dc:creator><rdf:Seq><rdf:li>" + xml(doc.author) + "</rdf:li></rdf:Seq></dc:creator>\n";
  if (!doc.subject.empty())
    x += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml(doc.subject) +
         "</rdf:li></rdf:Alt></dc:description>\n";
  x += "<dc:language><rdf:Bag><rdf:li>" + lang + "</rdf:li></rdf:Bag></dc:language>\n";
  x += "<xmp:CreatorTool>koru2</xmp:CreatorTool>\n<pdf:Producer>koru2</pdf:Producer>\n";
  if (doc.year > 0) {
    char date[40];
    // The same clamps as in write_info, so both dates agree: the example there gives
    // 2024-12-01T00:00:00Z here.
    std::snprintf(date, sizeof date, "%04d-%02d-%02dT00:00:00Z", std::clamp(doc.year, 1, 9999),
                  std::clamp(doc.month, 1, 12), std::clamp(doc.day, 1, 31));
    x += std::string("<xmp:CreateDate>") + date + "</xmp:CreateDate>\n";
  }
  // Conformance to PDF/A-2b is claimed only for an archival document.
  if (doc.archival) x += "<pdfaid:part>2</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n";
  x += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  const int object = file.reserve();
  file.stream(object, "/Type/Metadata/Subtype/XML", x, 0);
  return object;
}

// The sRGB output intent of an archival file: the colours' meaning, from the sRGB profile
// that Debian installs (icc-profiles-free, or ghostscript's own).
int write_output_intent(PdfFile& file, std::string& why) {
  std::string profile, cause;
  const char* const kProfiles[] = {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/ghostscript/srgb.icc"};
  bool found = false;
  // The first usable profile wins. Reading is limited to 1 MiB, and a file of 128 bytes or less is
  // passed over because an ICC header alone takes 128.
  for (const char* path : kProfiles)
    if (read_regular_file(path, 1u << 20, profile, cause) && profile.size() > 128) {
      found = true;
      break;
    }
  // This return comes before any object number is reserved, so a failure leaves no number without
  // an object.
  if (!found) {
    why = _f("an archival PDF needs an sRGB colour profile, {}: install icc-profiles-free", kProfiles[0]);
    return 0;
  }
  const int icc = file.reserve();
  // N is the profile's number of colour components, three for RGB; it must match the profile
  // embedded.
  file.stream(icc, "/N 3", profile, kOnceLevel);
  const int intent = file.reserve();
  std::string& o = file.begin(intent);
  o += "<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier(sRGB IEC61966-2.1)"
       "/RegistryName(http://www.color.org)/Info(sRGB IEC61966-2.1)/DestOutputProfile ";
  put_ref(o, icc);
  o += ">>";
  file.end();
  return intent;
}

}  // namespace koru2::render::pdf
