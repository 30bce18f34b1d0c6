#include "files/PayloadIndex.h"

#include <algorithm>
#include <cstring>

namespace Model {

namespace {

// The comment's opening; each range follows as two numbers, the markup
// before the payload (from the end of the one before, or from the start) and
// the payload's length, all separated by single spaces after the count. A
// last number tells where it stands itself, counted from the comment's
// start: the end of the document gives where the comment begins, whatever
// its length, and a document that merely ends in a comment costs no search.
constexpr char opening[] = "<!--payloads ";
constexpr char closing[] = "-->";
constexpr qsizetype openingSize = qsizetype(sizeof(opening) - 1);
constexpr qsizetype closingSize = qsizetype(sizeof(closing) - 1);
// Digits of a number at most: far beyond any file.
constexpr int digitsAtMost = 18;
// White space the document may end with after the comment.
constexpr qsizetype trailingSpaceAtMost = 64;
// The longest payload element name, with its brackets.
constexpr qsizetype startTagAtMost = qsizetype(sizeof("<originalAudioData>") - 1);

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

} // namespace

bool PayloadIndex::isPayloadName(QByteArrayView name)
{
    return name == QByteArrayView("strokes") || name == QByteArrayView("image")
           || name == QByteArrayView("originalAudioData");
}

QByteArray PayloadIndex::comment(std::vector<Range> const& ranges)
{
    QByteArray text(opening);
    text.reserve(openingSize + qsizetype(ranges.size()) * 16 + 16);
    text += QByteArray::number(qsizetype(ranges.size()));
    qsizetype end = 0;
    for (Range const& range : ranges) {
        text += ' ';
        text += QByteArray::number(range.begin - end);
        text += ' ';
        text += QByteArray::number(range.size);
        end = range.begin + range.size;
    }
    text += ' ';
    text += QByteArray::number(text.size());
    text += closing;
    text += '\n';
    return text;
}

qsizetype PayloadIndex::find(QByteArrayView document, qsizetype most)
{
    char const* const data = document.data();
    qsizetype end = document.size();
    for (qsizetype spaces = 0; end > 0 && isSpace(data[end - 1]) && spaces < trailingSpaceAtMost; ++spaces)
        --end;
    if (end < openingSize + closingSize || std::memcmp(data + end - closingSize, closing, closingSize) != 0)
        return -1;
    end -= closingSize;
    // The last number, where it stands from the comment's start.
    qsizetype digits = end;
    while (digits > 0 && end - digits < digitsAtMost && data[digits - 1] >= '0' && data[digits - 1] <= '9')
        --digits;
    if (digits == end || digits == 0 || data[digits - 1] != ' ')
        return -1;
    qsizetype place = 0;
    for (qsizetype at = digits; at < end; ++at)
        place = place * 10 + (data[at] - '0');
    qsizetype const found = digits - place;
    if (place <= openingSize || found < 0 || std::memcmp(data + found, opening, openingSize) != 0)
        return -1;
    // The count, first, is no more than most.
    qsizetype count = 0;
    int counted = 0;
    for (char const* at = data + found + openingSize;
         at < data + end && *at >= '0' && *at <= '9' && counted < digitsAtMost; ++at, ++counted)
        count = count * 10 + (*at - '0');
    return counted > 0 && count <= most ? found : -1;
}

bool PayloadIndex::read(QByteArrayView document, qsizetype comment, std::vector<Range>* ranges)
{
    ranges->clear();
    char const* const data = document.data();
    qsizetype const start = comment;
    qsizetype end = document.size();
    while (end > start && isSpace(data[end - 1]))
        --end;
    end -= closingSize;
    if (start < 0 || end - start < openingSize)
        return false;

    qsizetype at = start + openingSize;
    // Where the number last read begins.
    qsizetype digitsAt = at;
    auto const number = [&](qsizetype* value) {
        if (at < end && data[at] == ' ' && at > start + openingSize)
            ++at;
        digitsAt = at;
        qsizetype digits = 0;
        *value = 0;
        while (at < end && data[at] >= '0' && data[at] <= '9' && digits < digitsAtMost) {
            *value = *value * 10 + (data[at] - '0');
            ++at;
            ++digits;
        }
        return digits > 0 && (at == end || data[at] == ' ');
    };
    qsizetype count = 0;
    if (!number(&count))
        return false;
    std::vector<Range> listed;
    // Every range takes four characters at least.
    listed.reserve(size_t(std::min(count, (end - start) / 4)));
    // Where the last range ends, which the next is counted from, and where
    // its end tag ends: every range lies after that and before the comment.
    qsizetype previous = 0;
    qsizetype after = 0;
    for (qsizetype i = 0; i < count; ++i) {
        qsizetype gap = 0;
        qsizetype size = 0;
        if (!number(&gap) || !number(&size) || gap > start || size > start)
            return false;
        qsizetype const begin = previous + gap;
        qsizetype const payloadEnd = begin + size;
        if (begin > start || payloadEnd > start || begin < 2 || data[begin - 1] != '>')
            return false;
        // The element's start tag, exactly as the writer puts it, with
        // nothing of an earlier range in it.
        qsizetype tag = begin - 2;
        while (tag > after && begin - tag <= startTagAtMost && data[tag] != '<')
            --tag;
        if (data[tag] != '<' || tag < after)
            return false;
        QByteArrayView const name(data + tag + 1, begin - tag - 2);
        if (!isPayloadName(name))
            return false;
        qsizetype const closeEnd = payloadEnd + name.size() + 3;
        if (closeEnd > start || data[payloadEnd] != '<' || data[payloadEnd + 1] != '/'
            || std::memcmp(data + payloadEnd + 2, name.data(), size_t(name.size())) != 0
            || data[closeEnd - 1] != '>')
            return false;
        listed.push_back(Range{begin, size});
        previous = payloadEnd;
        after = closeEnd;
    }
    qsizetype place = 0;
    if (!number(&place) || place != digitsAt - start || at != end)
        return false;
    *ranges = std::move(listed);
    return true;
}

} // namespace Model
