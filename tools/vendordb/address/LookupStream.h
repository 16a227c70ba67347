// lookup and lookup --annotate as one stream: pieces of input in, the output's bytes out in the
// order of the input. The lookups of a large piece are shared out among a pool of threads that
// the stream owns and keeps for its whole run; while they look a piece up, the stream reads the
// next one and writes the one before.
#pragma once

#include "Encoding.h"
#include "Lookup.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
class WorkerPool; // Threads.h

// The input: its bytes in order, in pieces split anywhere (inside a line, between a CR and its
// LF).
class PieceSource {
public:
    virtual ~PieceSource() = default;
    // Copies up to size bytes of what comes next into buffer; how many, 0 at the end.
    virtual size_t Read(char *buffer, size_t size) = 0;
    // Whether someone waits for the answer to each piece before giving the next, as at a
    // terminal: then every piece is answered (and the sink flushed) before the next is read.
    virtual bool Interactive() const { return false; }
};

// A file read in large pieces; a terminal a line at a time, interactively. The caller keeps the
// file and asks it for a read error afterwards (std::ferror).
class FileSource : public PieceSource {
public:
    explicit FileSource(std::FILE *in);
    size_t Read(char *buffer, size_t size) override;
    bool Interactive() const override { return terminal_; }

private:
    std::FILE *in_;
    bool terminal_;
};

// Where the output goes, in the order of the input. Either write may throw (OutputError when
// standard output takes no more), which ends the run.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void Write(std::string_view bytes) = 0;  // the answers: standard output
    virtual void Message(std::string_view text) = 0; // the malformed lines: standard error
    virtual void Flush() {}                          // what was written goes out now
};

enum class StreamOutput {
    Text,    // lookup: the address, block, registry and organization, tab-separated
    Json,    // lookup --json: one object a line
    Annotate // lookup --annotate: each line copied with the vendor after every address in it
};

// What lookup --annotate labels, and with what.
struct AnnotateOptions {
    // Only the addresses of a registered block: no special address (broadcast, the IEEE 802.1
    // groups) and no reason ("multicast address", "locally administered ...").
    bool registeredOnly = false;
    bool shortNames = false; // the vendor's short name (the name column), not the organization
};

// The piece a source is read in. A piece of many lines is shared out among the threads.
const size_t kStreamPiece = 1 << 20;

class LookupStream {
public:
    // db stays the caller's and must outlive the stream, and so must sink. staleNote follows
    // "not registered" in lookup's output: old data may predate the block. annotate counts for
    // StreamOutput::Annotate only.
    LookupStream(sqlite3 *db, TextEncoding encoding, StreamOutput output, OutputSink *sink,
                 std::string staleNote = std::string(), AnnotateOptions annotate = {});
    ~LookupStream();
    LookupStream(const LookupStream &) = delete;
    LookupStream &operator=(const LookupStream &) = delete;

    // Looks up one address given alone (a command-line argument of lookup, not annotate); its
    // output is queued in order with the rest, a malformed one reported without a line number.
    // False when the database fails (error()).
    bool LookUp(std::string_view typed);

    // Every line of source, numbered from 1: for lookup each address on a line of its own
    // (blank lines skipped; spaces, tabs and the CR around it dropped), for annotate each line
    // copied with its line end (LF, CRLF, or none at the end). Returns once all of it is looked
    // up, with annotate's output written and lookup's perhaps still queued. False when the
    // database fails (error()); the output of the lines before is then queued.
    bool Run(PieceSource *source);

    // Writes what is queued: at the end of the run, and after a failure.
    void Flush();

    bool malformed() const; // a line or an argument was no address (lookup)
    const std::string &error() const;

private:
    class Worker;
    struct Piece;

    bool RunInteractive(PieceSource *source);
    bool RunPieces(PieceSource *source);
    // Looks piece's lines up here, or starts them on the pool (true in *started), and with them
    // the writing of looked's messages, where there is a piece so looked up (lookup).
    bool Begin(Piece *piece, bool *started, Piece *looked);
    bool RunHere(std::string_view lines, long long first);
    bool Finish(Piece *piece); // waits for a piece begun on the pool
    void WriteMessages(Piece *piece);
    void WritePiece(Piece *piece);
    void Flushed(); // writes the queue once there is enough of it
    bool Fail(const Worker &worker);

    VendorIndex index_;
    StreamOutput output_;
    OutputSink *sink_;
    std::string staleNote_;
    AnnotateOptions annotate_;
    std::unique_ptr<Worker> main_; // what is looked up on the stream's own thread, queued
    unsigned threads_;
    std::unique_ptr<Piece> pieces_[2]; // one looked up while the other is read and written
    std::string error_;
    bool malformed_ = false;
    // Last, so that it ends (waiting for what it runs) before what its tasks use.
    std::unique_ptr<WorkerPool> pool_;
};
