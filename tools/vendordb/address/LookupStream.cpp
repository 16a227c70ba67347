// lookup and lookup --annotate as one stream: portable, no Windows headers.
#include "LookupStream.h"

#include "Annotate.h"
#include "Encoding.h"
#include "MacAddress.h"
#include "Platform.h"
#include "SpecialAddress.h"
#include "TextFormat.h"
#include "Threads.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace {

const char kNotFromMac[] =
    "IPv6 address not made from a MAC (no ff:fe in its interface identifier)";
const std::string_view kNotRegistered = NoVendorReason(0);

// Output is written in chunks of about this size: a line at a time would cost a write each.
const size_t kOutputChunk = 1 << 16;
// A piece of at least this many lines (lookup) or bytes (annotate), once the blocks are in
// memory, is shared out among the threads; fewer are looked up faster on one.
const size_t kParallelLines = 4096;
const size_t kParallelText = 1 << 18;

// Copies n bytes, in moves of a fixed size that overlap where n is not one: the lines of lookup
// are too short for memcpy's call to pay.
inline void CopyShort(char *to, const char *from, size_t n)
{
    if (n >= 16 && n <= 32) {
        std::memcpy(to, from, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n > 32 && n <= 64) {
        std::memcpy(to, from, 32);
        std::memcpy(to + n - 32, from + n - 32, 32);
    } else if (n >= 8 && n < 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n > 0) { // an empty view may have no data at all
        std::memcpy(to, from, n);
    }
}

// What the output says of an address not typed as a whole MAC address (empty for one).
void NoteOf(const ParsedAddress &address, std::string *note)
{
    note->clear();
    switch (address.form) {
    case AddressForm::Mac:
        break;
    case AddressForm::Prefix:
        *note = "prefix " + BlockHex(address.mac, address.bits);
        break;
    case AddressForm::Eui64:
        *note = "EUI-64 ";
        for (int k = 7; k >= 0; --k) {
            *note += "0123456789ABCDEF"[(address.eui64 >> (8 * k + 4)) & 0xF];
            *note += "0123456789ABCDEF"[(address.eui64 >> (8 * k)) & 0xF];
            if (k > 0)
                *note += '-';
        }
        break;
    case AddressForm::Ipv6:
        if (address.fromMac)
            *note = "IPv6 address made from MAC " + BlockHex(address.mac, 48);
        break;
    }
}

// The pool's threads: up to 8, one processor left to the stream's own thread, which reads and
// writes while they look up.
unsigned PoolThreads()
{
    unsigned usable = WorkerThreads(9);
    return usable > 2 ? usable - 1 : usable;
}

// text split at line ends into at most parts parts of about the same size.
std::vector<std::string_view> SplitAtLines(std::string_view text, unsigned parts)
{
    std::vector<std::string_view> split;
    for (unsigned k = 0; k < parts && !text.empty(); ++k) {
        size_t end = k + 1 == parts ? text.size() : text.find('\n', text.size() / (parts - k));
        end = end == std::string_view::npos ? text.size() : end + 1;
        split.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return split;
}

// The line ends in text, eight bytes at a time: every piece of input is counted so (its lines'
// numbers), some twice.
long long LineEnds(std::string_view text)
{
    const std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kNewlines = 0x0A0A0A0A0A0A0A0Aull;
    long long count = 0;
    size_t k = 0;
    for (; k + 8 <= text.size(); k += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + k, 8);
        word ^= kNewlines; // a line end's byte is now 0
        // The high bit of each byte that is 0, and of no other.
        std::uint64_t zero = ~(((word & kLow7) + kLow7) | word | kLow7);
        count += (long long)(((zero >> 7) * 0x0101010101010101ull) >> 56); // their sum
    }
    return count + (long long)std::count(text.begin() + (std::ptrdiff_t)k, text.end(), '\n');
}

// What is labelled after an address, by index into result; registeredOnly: only a registered
// block's vendor. The label is a view, not a copy: of the index's label, of result's reason, or
// of a special address's name, which is told here since the index would make every output of
// one, JSON among them, each time.
AddressLabeller Labeller(VendorIndex *index, LookupResult *result, bool registeredOnly)
{
    struct Special {
        SpecialAddress found;
        std::string label;
    };
    auto special = std::make_shared<Special>();
    auto labelOf = [index, result, registeredOnly, special](
                       const AddressInText &found, std::string_view *label, std::string *error) {
        if (MayBeSpecialAddress(found.address) &&
            FindSpecialAddress(found.address, &special->found)) {
            special->label.clear();
            if (!registeredOnly)
                AppendWithoutControls(&special->label, special->found.name);
            *label = special->label;
            return true;
        }
        if (!index->Lookup(found.address, result, error, 48, false))
            return false;
        if (found.weak && !result->found) // a hash, most likely
            *label = std::string_view();
        else if (registeredOnly && !result->found)
            *label = std::string_view();
        else if (result->found)
            *label = result->label;
        else
            *label = result->reason;
        return true;
    };
    // The slots first, then (by when they have come) the texts they point at.
    auto prefetch = [index](const AddressInText *found, size_t count) {
        for (size_t k = 0; k < count; ++k)
            index->Prefetch(found[k].address);
        for (size_t k = 0; k < count; ++k)
            index->PrefetchLabel(found[k].address);
    };
    return {labelOf, prefetch};
}

} // namespace

FileSource::FileSource(std::FILE *in) : in_(in), terminal_(IsTerminal(in))
{}

size_t FileSource::Read(char *buffer, size_t size)
{
    if (!terminal_)
        return std::fread(buffer, 1, size, in_);
    // fread would wait for a whole piece; a typed line is all there is for now.
    size_t got = 0;
    int c;
    while (got < size && (c = std::getc(in_)) != EOF) {
        buffer[got++] = (char)c;
        if (c == '\n')
            break;
    }
    return got;
}

// The lookups (or the annotation) of a run of lines: their output and messages, in order. Each
// on cache lines of its own: the threads write their workers side by side.
class alignas(64) LookupStream::Worker {
public:
    Worker(VendorIndex *index, StreamOutput output, const std::string *staleNote,
           bool registeredOnly)
        : index_(index), output_(output), staleNote_(staleNote), registeredOnly_(registeredOnly)
    {}

    // Takes typed for looking up, without the spaces around it; a malformed address is
    // reported (with its line number when line is not 0) and passed. Addresses are looked up
    // in batches, so that the memory each needs is asked for before it is read; typed must stay
    // valid until Run. False only when the database fails.
    bool Add(std::string_view typed, long long line)
    {
        typed = TrimmedAddressText(typed);
        ParsedAddress address;
        if (!ParseAddress(typed, &address, &why_)) {
            errors += "orvelanth-db: lookup: ";
            if (line != 0) {
                char number[24];
                errors += "line ";
                errors.append(number, std::to_chars(number, number + sizeof number, line).ptr);
                errors += ": ";
            }
            // Escaped: a NUL or a stray byte in the input neither cuts the message short nor
            // makes it invalid UTF-8.
            errors += '\'';
            AppendEscapedText(&errors, typed);
            errors += "': not a MAC address: ";
            AppendEscapedText(&errors, why_);
            errors += '\n';
            malformed = true;
            // JSON Lines: every line has its object, in the order of the input, so that the
            // output pairs with it; the addresses before are answered first.
            if (output_ == StreamOutput::Json) {
                if (pendingCount_ > 0 && !Run())
                    return false;
                out += "{\"address\":" + JsonString(typed) +
                       ",\"error\":" + JsonString("not a MAC address: " + why_) + "}\n";
            }
            return true;
        }
        index_->Prefetch(address.mac);
        pending_[pendingCount_++] = {typed, address, false};
        return pendingCount_ < kBatch || Run();
    }

    // Looks up what Add took and queues the output: first every lookup, each asking for the
    // memory its output reads, then the output, which finds it there.
    bool Run()
    {
        bool json = output_ == StreamOutput::Json;
        for (size_t k = 0; k < pendingCount_; ++k) {
            const ParsedAddress &address = pending_[k].address;
            LookupResult &result = results_[k];
            if (address.form == AddressForm::Ipv6 && !address.fromMac) {
                result.found = false;
                result.reason = kNotFromMac;
                result.reasonNote = std::string_view();
            } else if (!index_->Lookup(address.mac, &result, &error,
                                       address.form == AddressForm::Prefix ? address.bits : 48,
                                       address.form != AddressForm::Eui64)) {
                return false;
            }
            // "not registered" (the reason of an address with neither special bit) may only
            // mean the data predates the block.
            if (!result.found && result.reason == kNotRegistered)
                result.reasonNote = *staleNote_;
            // Both ends: a block's line often spans two cache lines.
            std::string_view shown = json ? result.json : result.lines;
            __builtin_prefetch(shown.data());
            __builtin_prefetch(shown.data() + shown.size() - (shown.empty() ? 0 : 1));
        }
        for (size_t k = 0; k < pendingCount_;) {
            // A run of lines that print plainly, made room for at once and copied in.
            size_t total = 0, run = k;
            for (size_t size; run < pendingCount_ && (size = PlainSize(run)) != 0; ++run)
                total += size;
            if (run > k) {
                size_t at = out.size();
                out.resize(at + total);
                char *to = &out[at];
                for (; k < run; ++k)
                    to = CopyPlain(k, to);
                continue;
            }
            LookupResult &result = results_[k];
            NoteOf(pending_[k].address, &note_);
            members_.clear();
            const ParsedAddress &address = pending_[k].address;
            if (json && address.form != AddressForm::Eui64 &&
                (address.form != AddressForm::Ipv6 || address.fromMac) && !IsUniversalBlock(result))
                AppendSlapMembers(&members_, address.mac);
            if (json)
                AppendLookupJson(&out, pending_[k].typed, result, note_, members_);
            else
                AppendLookupText(&out, pending_[k].typed, result, note_);
            ++k;
        }
        pendingCount_ = 0;
        return true;
    }

    // The size of the text line of looked-up address k when it prints plainly, as most do: an
    // address at full width (no note, nothing to clean) found in a block of one row, whose
    // stored line follows it as it is, or found in none. 0 for any other.
    size_t PlainSize(size_t k) const
    {
        const LookupResult &result = results_[k];
        if (!pending_[k].plain || output_ != StreamOutput::Text)
            return 0;
        if (!result.found)
            return pending_[k].typed.size() + 3 + result.reason.size() + result.reasonNote.size() +
                   1;
        if (result.several || result.lines.size() <= result.lineSkip || result.lines.back() != '\n')
            return 0;
        return pending_[k].typed.size() + result.lines.size() - result.lineSkip;
    }

    // Copies that line to to; where it ends.
    char *CopyPlain(size_t k, char *to) const
    {
        const LookupResult &result = results_[k];
        auto copy = [&to](std::string_view text) {
            CopyShort(to, text.data(), text.size());
            to += text.size();
        };
        copy(pending_[k].typed);
        if (result.found) {
            copy(result.lines.substr(result.lineSkip));
        } else {
            copy("\t\t\t");
            copy(result.reason);
            copy(result.reasonNote);
            *to++ = '\n';
        }
        return to;
    }

    // lookup: adds each line of text that is not blank, without the spaces, tabs and carriage
    // return around it, the lines numbered from first, and runs them. annotate: appends text
    // annotated. Every line ends in '\n' but perhaps the last.
    bool AddLines(std::string_view text, long long first)
    {
        if (output_ == StreamOutput::Annotate)
            return AnnotateLines(text, Labeller(index_, &results_[0], registeredOnly_), &out,
                                 &error);
        long long number = first;
        while (!text.empty()) {
            // Most lines are an address at full width and nothing else: told by where their
            // line end is, without looking for it.
            const char *p = text.data();
            size_t left = text.size();
            MacAddress mac;
            size_t whole = left > 17 && p[17] == '\n' && ReadFullWidthMac(p, 17, &mac)   ? 17
                           : left > 14 && p[14] == '\n' && ReadFullWidthMac(p, 14, &mac) ? 14
                           : left > 12 && p[12] == '\n' && ReadFullWidthMac(p, 12, &mac) ? 12
                                                                                         : 0;
            if (whole != 0) {
                Pending &pending = pending_[pendingCount_++];
                pending.typed = std::string_view(p, whole);
                pending.address.form = AddressForm::Mac;
                pending.address.mac = mac;
                pending.plain = true;
                index_->Prefetch(mac);
                text.remove_prefix(whole + 1);
                ++number;
                if (pendingCount_ == kBatch && !Run())
                    return false;
                continue;
            }
            size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
            size_t start = 0, last = line.size();
            while (start < last && blank(line[start]))
                ++start;
            while (last > start && blank(line[last - 1]))
                --last;
            if (start < last && !Add(line.substr(start, last - start), number))
                return false; // blank lines carry no address
            ++number;
        }
        return Run();
    }

    std::string out, errors; // what is to be written
    bool malformed = false;
    std::string error; // when the database failed

private:
    VendorIndex *index_;
    StreamOutput output_;
    const std::string *staleNote_;
    bool registeredOnly_;
    std::string why_, note_, members_;
    static const size_t kBatch = 32;
    LookupResult results_[kBatch];
    struct Pending {
        std::string_view typed;
        ParsedAddress address;
        bool plain; // typed is a whole address at full width: no control character in it
    } pending_[kBatch];
    size_t pendingCount_ = 0;
};

namespace {

// Input read in pieces, into memory that is not cleared first: a page is touched only when
// input is read into it.
class InputBuffer {
public:
    static const size_t kLineRoom = 64 << 10;

    // Starts again from rest, the unfinished line this or another buffer holds after the lines
    // taken from it.
    void Restart(std::string_view rest)
    {
        if (rest.data() == data_.get()) {
            // already in place
        } else if (rest.size() > 0 && rest.data() > data_.get() &&
                   rest.data() < data_.get() + size_) {
            std::memmove(data_.get(), rest.data(), rest.size());
        } else {
            if (capacity_ < rest.size() + kStreamPiece) {
                // Room for the unfinished lines of the pieces to come, which differ in length:
                // a new buffer for each longer one would be touched page by page again.
                capacity_ = rest.size() + kStreamPiece + kLineRoom;
                data_.reset(new char[capacity_]);
            }
            if (rest.size() > 0)
                std::memcpy(data_.get(), rest.data(), rest.size());
        }
        size_ = rest.size();
        fresh_ = taken_ = 0;
    }

    // Reads up to kStreamPiece more bytes after what it holds; how many.
    size_t Read(PieceSource *source)
    {
        if (capacity_ - size_ < kStreamPiece) {
            capacity_ = std::max(size_ + kStreamPiece, 2 * capacity_); // a long line: not each time
            std::unique_ptr<char[]> grown(new char[capacity_]);
            if (size_ > 0)
                std::memcpy(grown.get(), data_.get(), size_);
            data_ = std::move(grown);
        }
        fresh_ = size_;
        size_t got = source->Read(data_.get() + size_, kStreamPiece);
        size_ += got;
        return got;
    }

    std::string_view Text() const { return std::string_view(data_.get(), size_); }

    // The whole lines it holds. (What it held before the last read has no line end: the line
    // ends are looked for in what that read added.)
    std::string_view Lines() const
    {
        size_t end = Text().substr(fresh_).rfind('\n');
        return Text().substr(0, end == std::string_view::npos ? 0 : fresh_ + end + 1);
    }

    // The first count bytes are being looked up: the rest is the unfinished line.
    void Take(size_t count) { taken_ = count; }
    std::string_view Rest() const { return Text().substr(taken_); }

private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0, capacity_ = 0, fresh_ = 0, taken_ = 0;
};

} // namespace

// A piece of input and, when it is shared out among the threads, its parts and their workers,
// which keep their memory from piece to piece.
struct LookupStream::Piece {
    InputBuffer input;
    std::string_view lines;  // taken from input
    long long first = 1;     // the number of its first line
    long long lineCount = 0; // of lines, the line ends in it (lookup)
    std::vector<std::string_view> parts;
    std::vector<long long> firsts;
    std::vector<Worker> workers;
    std::vector<char> ok;
    bool messagesOnPool = false; // its messages are written by the pool's next round
};

LookupStream::LookupStream(sqlite3 *db, TextEncoding encoding, StreamOutput output,
                           OutputSink *sink, std::string staleNote, AnnotateOptions annotate)
    : index_(db, encoding,
             output == StreamOutput::Json   ? LOOKUP_JSON
             : output == StreamOutput::Text ? LOOKUP_TEXT
                                            : LOOKUP_LABEL,
             output == StreamOutput::Annotate && annotate.shortNames),
      output_(output), sink_(sink), staleNote_(std::move(staleNote)), annotate_(annotate),
      main_(new Worker(&index_, output, &staleNote_, annotate.registeredOnly)),
      threads_(PoolThreads())
{
    if (output_ != StreamOutput::Annotate)
        main_->out.reserve(2 * kOutputChunk);
    for (std::unique_ptr<Piece> &piece : pieces_)
        piece.reset(new Piece);
}

LookupStream::~LookupStream() = default;

bool LookupStream::malformed() const
{
    return malformed_ || main_->malformed;
}

const std::string &LookupStream::error() const
{
    return error_;
}

bool LookupStream::LookUp(std::string_view typed)
{
    if (!main_->Add(typed, 0) || !main_->Run())
        return Fail(*main_);
    Flushed();
    return true;
}

bool LookupStream::Fail(const Worker &worker)
{
    error_ = worker.error;
    return false;
}

void LookupStream::Flush()
{
    sink_->Message(main_->errors);
    main_->errors.clear();
    sink_->Write(main_->out);
    main_->out.clear();
}

void LookupStream::Flushed()
{
    if (main_->out.size() >= kOutputChunk || main_->errors.size() >= kOutputChunk)
        Flush();
}

bool LookupStream::Run(PieceSource *source)
{
    for (std::unique_ptr<Piece> &piece : pieces_)
        piece->input.Restart(std::string_view());
    return source->Interactive() ? RunInteractive(source) : RunPieces(source);
}

// Each line answered as it comes, and the read ended before the next is waited for: a writer
// is not kept waiting while no lookup runs.
bool LookupStream::RunInteractive(PieceSource *source)
{
    InputBuffer &input = pieces_[0]->input;
    long long number = 1;
    for (;;) {
        bool end = input.Read(source) == 0;
        std::string_view lines = end ? input.Text() : input.Lines();
        if (!lines.empty() && !RunHere(lines, number))
            return false;
        if (end)
            return true;
        number += LineEnds(lines);
        if (!lines.empty()) {
            index_.EndRead();
            Flush();
            sink_->Flush();
        }
        input.Take(lines.size());
        input.Restart(input.Rest());
    }
}

// Reads the next piece while the pool looks the last one up, and writes that one while the pool
// looks up the next: the pieces' output in their order. A piece of few lines, and every piece
// until the blocks are in memory, is looked up on this thread.
bool LookupStream::RunPieces(PieceSource *source)
{
    // Waits for a piece left on the pool when an exception ends the run, before it is reused.
    struct RoundGuard {
        WorkerPool *pool = nullptr;
        ~RoundGuard()
        {
            try {
                if (pool != nullptr)
                    pool->Wait();
            } catch (...) {
                // the exception on its way says enough
            }
        }
    } guard;
    long long number = 1;
    Piece *running = nullptr; // begun on the pool, not yet written
    for (int b = 0;; b ^= 1) {
        Piece &piece = *pieces_[b];
        piece.input.Restart(pieces_[b ^ 1]->input.Rest());
        bool end = false;
        while (!end && piece.input.Lines().empty())
            end = piece.input.Read(source) == 0;
        piece.lines = end ? piece.input.Text() : piece.input.Lines();
        piece.input.Take(piece.lines.size());
        piece.first = number;
        piece.lineCount = output_ != StreamOutput::Annotate ? LineEnds(piece.lines) : 0;
        number += piece.lineCount;
        if (running != nullptr) {
            guard.pool = nullptr;
            if (!Finish(running))
                return false;
        }
        bool started = false;
        if (running != nullptr && output_ != StreamOutput::Annotate)
            Flush(); // what this thread queued comes before the pool writes running's messages
        bool begun = piece.lines.empty() || Begin(&piece, &started, running);
        if (started)
            guard.pool = pool_.get(); // its round may write messages: waited for if this throws
        if (running != nullptr)
            WritePiece(running);
        running = nullptr;
        if (!begun)
            return false;
        if (started) {
            running = &piece;
        } else if (!piece.lines.empty()) {
            if (!RunHere(piece.lines, piece.first))
                return false;
            index_.EndRead(); // the next piece may be long in coming
        }
        if (end)
            break;
    }
    if (running != nullptr) {
        guard.pool = nullptr;
        if (!Finish(running))
            return false;
        WritePiece(running);
    }
    return true;
}

// Many lines read every block into memory first; then a piece of many lines is shared out
// among the threads, each looking a part of it up with the index that no longer changes.
bool LookupStream::Begin(Piece *piece, bool *started, Piece *looked)
{
    piece->messagesOnPool = false; // the round that wrote them has been waited for
    bool annotate = output_ == StreamOutput::Annotate;
    size_t lines = (size_t)piece->lineCount;
    bool many = annotate ? piece->lines.size() >= kParallelText
                         : lines > (size_t)VendorIndex::kQueriesBeforeLoad;
    if (!index_.Loaded() && many && !index_.LoadAll(&error_))
        return false;
    bool share = annotate ? piece->lines.size() >= kParallelText : lines >= kParallelLines;
    *started = index_.Loaded() && threads_ >= 2 && share;
    if (!*started)
        return true;
    if (!pool_)
        pool_.reset(new WorkerPool(threads_));
    piece->parts = SplitAtLines(piece->lines, threads_);
    size_t count = piece->parts.size();
    piece->firsts.clear();
    long long number = piece->first;
    for (std::string_view part : piece->parts) {
        piece->firsts.push_back(number);
        if (!annotate)
            number += LineEnds(part);
    }
    if (piece->workers.size() < count)
        piece->workers.resize(count,
                              Worker(&index_, output_, &staleNote_, annotate_.registeredOnly));
    piece->ok.assign(count, 1);
    // A line's lookup output is some 3.5 times the line; an annotated one some 1.5 times. Made
    // room for here: the threads taking memory of their own at once would wait for each other
    // as the process's mappings change.
    for (size_t k = 0; k < count; ++k) {
        size_t part = piece->parts[k].size();
        piece->workers[k].out.reserve(annotate ? part + part / 2 : 4 * part);
    }
    // The messages of the piece before, on standard error, are written while this thread
    // writes its answers on standard output: the first task, so that it starts at once.
    size_t first = 0;
    if (looked != nullptr && !annotate) {
        looked->messagesOnPool = true;
        first = 1;
    }
    pool_->Start(first + count, [this, piece, looked, first](size_t task) {
        if (task < first)
            return WriteMessages(looked);
        size_t k = task - first;
        piece->ok[k] = piece->workers[k].AddLines(piece->parts[k], piece->firsts[k]);
    });
    return true;
}

bool LookupStream::RunHere(std::string_view lines, long long first)
{
    if (output_ != StreamOutput::Annotate) {
        if (!main_->AddLines(lines, first))
            return Fail(*main_);
        Flushed();
        return true;
    }
    main_->out.reserve(lines.size() + lines.size() / 2);
    if (!main_->AddLines(lines, first)) {
        main_->out.clear(); // what a failed piece made is not written
        return Fail(*main_);
    }
    sink_->Write(main_->out);
    main_->out.clear();
    return true;
}

bool LookupStream::Finish(Piece *piece)
{
    pool_->Wait();
    for (size_t k = 0; k < piece->parts.size(); ++k) {
        if (!piece->ok[k]) {
            piece->parts.resize(k); // the parts before it are written
            WritePiece(piece);
            return Fail(piece->workers[k]);
        }
    }
    return true;
}

void LookupStream::WriteMessages(Piece *piece)
{
    for (size_t k = 0; k < piece->parts.size(); ++k) {
        sink_->Message(piece->workers[k].errors);
        piece->workers[k].errors.clear();
    }
}

// Each part's output written as it is, not copied together first; lookup's queue first, and
// its messages unless the pool writes them.
void LookupStream::WritePiece(Piece *piece)
{
    // With its messages on the pool the queue was written before they were given to it, and
    // the sink is not called for messages from two threads at once.
    if (output_ != StreamOutput::Annotate && !piece->messagesOnPool) {
        Flush();
        WriteMessages(piece);
    }
    for (size_t k = 0; k < piece->parts.size(); ++k) {
        Worker &worker = piece->workers[k];
        sink_->Write(worker.out);
        worker.out.clear();
        malformed_ = malformed_ || worker.malformed;
    }
    if (!piece->messagesOnPool)
        piece->parts.clear(); // else the pool's round reads them, and the next Begin sets them
}
