/*
 * Holds the goals of every benchmark program as one constant table, which GoalReporter_t reads
 * after a program's runs. The reporter keeps the rows whose program field equals the executable's
 * file name and prints each of them in table order. Each row names one or two runs by name prefix.
 * Its kind says how their measured seconds, peak memory or counters become one figure. A row with
 * a limit prints met or MISSED against it, while a row without one prints its figure alone, and
 * most such rows follow a noted row as the baselines its note points to.
 */
#pragma once
// Every goal of the benchmarks, in one table: each benchmark program prints the rows of its own
// name after its runs, and scripts/bench.sh gathers them into one table.

#include <cstddef>

namespace bench {

// Tells GoalReporter_t::Figure how to combine the measured runs. Only TimeRatio, PeakRatio and
// PeakOver look up `other` as a second run; PeakMiB ignores it and Counter reads it as a counter's
// key.
enum class Figure_t {
    // Seconds are each run's real accumulated time divided by its iterations, taken from the first
    // recorded run whose name starts with the prefix. The figure counts as not measured where the
    // other run's time is zero. For example, 120 ms over 40 ms gives 3.
    TimeRatio, // real time of the run `run` over that of the run `other`
    // Every run whose name starts with `run` and carries that counter takes part. With atMost the
    // largest value wins, otherwise the smallest, and the printed peak is the largest of their
    // peaks. For example, seconds of 1.2, 1.8 and 0.9 over three shapes give 1.8, checked against
    // at most 2. An empty `run` prefix matches every run of the program.
    Counter,   // the counter `other` of the runs `run` (the worst of them where several match)
    // Read from the first matching run. These rows leave `other` empty and it is never looked at.
    PeakMiB,   // the peak resident memory of the run `run`, in MiB
    // The figure counts as not measured where the other run's peak is zero. For example, 300 MiB
    // over 100 MiB gives 3.
    PeakRatio, // the peak resident memory of the run `run` over that of the run `other`
    // Not clamped at zero, so a run below its baseline shows a negative figure. For example, 80
    // MiB against 30 MiB gives 50, checked against kStreamingMiB.
    PeakOver,  // the peak resident memory of the run `run` less that of the run `other`, in MiB
};

// Runs are named by prefixes of their names ("BM_UsbWrite/16000/" is one size, "BM_UsbWrite/"
// every size). A goal with no limit only shows its figure.
struct Goal_t {
    // Compared with the file name of the running executable, and rows of other programs are
    // skipped. A row whose program name matches no executable is never printed.
    const char* program;
    // Printed as it stands in one tab-separated column, so a tab inside it would shift every
    // column after it.
    const char* figure;
    Figure_t kind;
    // A name prefix, matched by rfind at position 0. "BM_UsbWrite/64/" matches only that size,
    // while "BM_Usb" matches the reads and the writes of every size. Where no run matches, the row
    // prints "not measured" and a dash for its verdict.
    const char* run;
    // The second run's prefix for TimeRatio, PeakRatio and PeakOver, the counter's key for
    // Counter, and unused for PeakMiB.
    const char* other;
    // Sets the direction of the check: value <= limit when true, value >= limit when false. For
    // Counter it also picks which of several matching runs counts, the largest when true and the
    // smallest when false. For example, the USB rate row with false reports the slowest size.
    bool atMost;
    // Compared with the unrounded figure, though both figure and limit are printed with four
    // significant digits, so a figure printed equal to its limit can still be MISSED.
    double limit;
    // A row with false prints a dash in both the limit and the verdict columns, and its limit is
    // never read. The rows here that set false give 0 as their limit.
    bool hasLimit = true;
    // Why a figure cannot reach its goal, where a baseline of the same run shows it.
    const char* note = nullptr;
};

// Streaming work keeps its memory independent of the data's size: 64 MiB at most besides the
// output buffers a goal names.
constexpr double kStreamingMiB = 64;

// Why small USB writes stay above a bare socket pair's.
constexpr const char* kSmallUsbWriteNote =
    "each write first looks at the abort event, so that a cancelled transfer starts nothing, and that one system "
    "call is as dear as the send: see the row against a socket pair that does the same";

// Rows print in this order, and all rows of one program sit together, so a noted row comes just
// before the rows its note refers to. A row that gives only the first six values keeps hasLimit
// true and has no note. For example, the first row divides WriteFourFiles' real time per iteration
// by WriteSameBytes'. At 120 ms over 40 ms that ratio is 3, within at most 4, so the row prints
// met.
inline constexpr Goal_t kGoals[] = {
    {"bench_adm_handheld_files", "writing the four files / one write of their bytes and the sum", Figure_t::TimeRatio,
     "WriteFourFiles", "WriteSameBytes", true, 4},
    {"bench_adm_handheld_files", "reading the four files / inserting the same records", Figure_t::TimeRatio,
     "ReadFourFiles", "InsertSameRecords", true, 2},

    {"bench_bio_pixels", "pixel conversion / the 115200-baud pixel rate (least)", Figure_t::Counter, "", "x_line", false,
     1},
    {"bench_image_read", "64 KiB image read: program time / 115200 wire time", Figure_t::Counter, "BM_ImageRead64KiB",
     "overhead_ratio", true, 0.01},

    {"bench_dsk_files", "256 MiB of files into a new map image / cp", Figure_t::Counter, "BM_WriteImageAgainstCp",
     "ratio", true, 1.3, true,
     "cp copies inside the kernel, while the image reads every byte out, sums it (the checksum byte) and writes it "
     "back: see the row against a copy that makes the same passes"},
    {"bench_dsk_files", "256 MiB of files into a new map image / the same reads, sums and writes alone",
     Figure_t::Counter, "BM_WriteImageAgainstSummedCopy", "ratio", true, 0, false},
    {"bench_dsk_files", "writing the 256 MiB map image: peak MiB", Figure_t::PeakMiB, "BM_WriteImageAgainstCp", "", true,
     kStreamingMiB},
    {"bench_dsk_files", "exporting the image's files / cat", Figure_t::Counter, "BM_ExportAgainstCat", "ratio", true,
     1.3, true,
     "each exported file is synced before it is renamed over its target, as every file the program writes is, and "
     "cat syncs nothing: see the row against copies that do the same"},
    {"bench_dsk_files", "exporting the image's files / the same copies, each synced and renamed", Figure_t::Counter,
     "BM_ExportAgainstSyncedCopies", "ratio", true, 0, false},

    {"bench_err_fuzz_rate", "error-log fuzz target of the asan build: inputs a second", Figure_t::Counter,
     "BM_ErrorLogFuzzTarget", "inputs_per_s", false, 1000},

    {"bench_gdb_database", "insert and undo of 100,000 waypoints / a bare std::map", Figure_t::TimeRatio,
     "DatabaseInsertThenUndo", "BareMapInsertThenErase", true, 1.25},
    {"bench_gdb_merge_records", "merging four times the file / the file", Figure_t::TimeRatio, "MergeRecords/4/0/",
     "MergeRecords/1/0/", true, 5},
    {"bench_gdb_merge_records", "merging with half the names clashing / without", Figure_t::TimeRatio,
     "MergeRecords/1/1/", "MergeRecords/1/0/", true, 3},

    {"bench_gdx_media_copy", "512 MiB map image onto a removable drive / cp", Figure_t::Counter,
     "BM_RemovableCopyAgainstCp", "ratio", true, 1.2},
    {"bench_gdx_media_copy", "512 MiB map image to a Palm database / cp", Figure_t::Counter, "BM_ImgToPdbAgainstCp",
     "ratio", true, 1.5},
    {"bench_gdx_data_card_media", "8 MiB of files through the data-card medium / WriteAll", Figure_t::TimeRatio,
     "BM_FilesThroughMedium", "BM_WriteAllBaseline", true, 2, true,
     "the image reads the old bytes of every block it writes (its byte sum), and each block written back is erased, "
     "with one status read per block as the card asks, written and read back: four passes over the card where "
     "WriteAll makes one, and about ten times its programmer requests; that card work alone, straight through the "
     "card with nothing of the image around it, takes more than three times WriteAll, and the medium little more "
     "than it: see the rows below"},
    {"bench_gdx_data_card_media", "8 MiB of files through the data-card medium / the same card work alone",
     Figure_t::TimeRatio, "BM_FilesThroughMedium", "BM_SameCardWork", true, 0, false},
    {"bench_gdx_data_card_media", "8 MiB of files through the data-card medium / the same requests replayed",
     Figure_t::TimeRatio, "BM_FilesThroughMedium", "BM_SameRequestsReplayed", true, 0, false},
    {"bench_gdx_data_card_media", "programmer requests of the files through the medium", Figure_t::Counter,
     "BM_FilesThroughMedium", "requests", true, 0, false},
    {"bench_gdx_data_card_media", "programmer requests of the same card work alone", Figure_t::Counter,
     "BM_SameCardWork", "requests", true, 0, false},
    {"bench_gdx_data_card_media", "programmer requests of WriteAll", Figure_t::Counter, "BM_WriteAllBaseline",
     "requests", true, 0, false},
    {"bench_gdx_map_upload", "2 MiB serial map upload: program time / 115200 wire time", Figure_t::Counter,
     "BM_SerialMapUpload2MiB", "overhead_ratio", true, 0.02},
    {"bench_gdx_build_image", "map image built from 256 MiB of maps / cp", Figure_t::TimeRatio, "BM_BuildImage",
     "BM_CopySources", true, 1.5},

    {"bench_data_channel", "10,000 waypoints: program time / 115200 wire time", Figure_t::Counter, "BM_Waypoints10000",
     "overhead_ratio", true, 0.02},
    {"bench_data_channel", "200 routes of 50 points: program time / 115200 wire time", Figure_t::Counter,
     "BM_Routes200x50", "overhead_ratio", true, 0.02},
    {"bench_data_channel", "20 tracks of 1,000 points: program time / 115200 wire time", Figure_t::Counter,
     "BM_Tracks20x1000", "overhead_ratio", true, 0.02},
    {"bench_data_channel", "receiving 100,000 waypoints: peak memory / the database's own", Figure_t::PeakRatio,
     "BM_ReceiveWaypoints100000", "BM_DatabaseOfWaypoints100000", true, 4},

    {"bench_serial_link", "waiting on a silent line: percent of a core", Figure_t::Counter, "BM_SilentLineWait",
     "cpu_percent_of_a_core", true, 1},

    {"bench_mdb_tiles", "polyline decoding: points a second on one core", Figure_t::Counter,
     "BM_DecodePolylinesAgainstMemcpy", "points_per_s", false, 10e6},
    {"bench_mdb_tiles", "two threads on two images / one thread", Figure_t::Counter, "BM_TwoThreadsOnTwoImages",
     "speedup", false, 1.8},

    {"bench_mdr_trim", "trimming the 100,000-map index / reading it", Figure_t::TimeRatio, "BM_Trim", "BM_ReadIndex",
     true, 2, true,
     "the trim reads every kept street of sections 7, 20, 21 and 22 with its names, which lie apart from the records, "
     "and collates each against its neighbours; those passes alone, done plainly through the index reader, take "
     "longer than the whole trim: see the row against them"},
    {"bench_mdr_trim", "trimming the 100,000-map index / its street passes alone", Figure_t::TimeRatio, "BM_Trim",
     "BM_StreetPasses", true, 0, false},
    {"bench_mdr_trim", "trimming the 100,000-map index: peak MiB", Figure_t::PeakMiB, "BM_Trim", "", true,
     kStreamingMiB},
    {"bench_mdr_trim", "size estimate / trim", Figure_t::TimeRatio, "BM_Estimate", "BM_Trim", true, 0.05},

    {"bench_os_registry_hive", "reading a settings file of one long value: 16 MiB / 1 MiB", Figure_t::TimeRatio,
     "BM_Read16MiB/long_value", "BM_Read1MiB/long_value", true, 20},
    {"bench_os_registry_hive", "reading a settings file of many values in one key: 16 MiB / 1 MiB", Figure_t::TimeRatio,
     "BM_Read16MiB/many_values", "BM_Read1MiB/many_values", true, 20},
    {"bench_os_registry_hive", "reading a settings file of many subkeys of one key: 16 MiB / 1 MiB",
     Figure_t::TimeRatio, "BM_Read16MiB/many_subkeys", "BM_Read1MiB/many_subkeys", true, 20},
    {"bench_os_registry_hive", "reading a settings file of keys 512 levels deep: 16 MiB / 1 MiB", Figure_t::TimeRatio,
     "BM_Read16MiB/deep_keys", "BM_Read1MiB/deep_keys", true, 20},
    {"bench_os_registry_hive", "reading a 16 MiB settings file: seconds (the most of every shape)", Figure_t::Counter,
     "BM_Read16MiB/", "seconds", true, 2},
    {"bench_os_registry_hive", "writing a 16 MiB settings file: seconds (the most of every shape)", Figure_t::Counter,
     "BM_Write16MiB/", "seconds", true, 2},

    {"bench_ppd_stream", "Pocket PC send of a 64 MiB image / a socket pair", Figure_t::TimeRatio, "BM_HandheldImage",
     "BM_SocketPairBaseline", true, 1.5},
    {"bench_ppd_stream", "Pocket PC send of a 64 MiB image: peak MiB", Figure_t::PeakMiB, "BM_HandheldImage", "", true,
     kStreamingMiB},

    {"bench_tdb_product_check", "checking 256 MiB of product files / pread", Figure_t::Counter, "BM_CheckAgainstPread",
     "ratio", true, 5, true,
     "the check is the CRC-32 of every byte the signature covers, and zlib's CRC-32 alone takes five to eight times "
     "as long as pread copying those bytes out of the page cache: see the row against the same reads with the CRC"},
    {"bench_tdb_product_check", "checking 256 MiB of product files / the same reads with the CRC of each chunk",
     Figure_t::Counter, "BM_CheckAgainstPread", "ratio_to_pread_crc", true, 0, false},
    {"bench_qt_progress", "image read in the Qt window / without a window", Figure_t::Counter,
     "BM_ImageRead64KiBQtWindow", "qt_ratio", true, 1.05},

    {"bench_usb_link", "USB link rate / full speed (least of every size and way)", Figure_t::Counter, "BM_Usb",
     "x_full_speed", false, 50, true,
     "the least is the 64-byte packets', and the bare socket pair the simulated bus runs on moves those at only "
     "10 to 20 times full speed, each way: see the two rows below"},
    {"bench_usb_link", "a bare socket pair's writes / full speed (least of every size)", Figure_t::Counter,
     "BM_SocketWrite/", "x_full_speed", false, 0, false},
    {"bench_usb_link", "a bare socket pair's reads / full speed (least of every size)", Figure_t::Counter,
     "BM_SocketRead/", "x_full_speed", false, 0, false},
    {"bench_usb_link", "USB writes of 64-byte packets / a bare socket pair", Figure_t::TimeRatio, "BM_UsbWrite/64/",
     "BM_SocketWrite/64/", true, 1.5, true,
     kSmallUsbWriteNote},
    {"bench_usb_link", "USB writes of 64-byte packets / a socket pair that polls for the abort first",
     Figure_t::TimeRatio, "BM_UsbWrite/64/", "BM_SocketWriteCancellable/64/", true, 0, false},
    {"bench_usb_link", "USB writes of 1000-byte packets / a bare socket pair", Figure_t::TimeRatio,
     "BM_UsbWrite/1000/", "BM_SocketWrite/1000/", true, 1.5, true,
     kSmallUsbWriteNote},
    {"bench_usb_link", "USB writes of 1000-byte packets / a socket pair that polls for the abort first",
     Figure_t::TimeRatio, "BM_UsbWrite/1000/", "BM_SocketWriteCancellable/1000/", true, 0, false},
    {"bench_usb_link", "USB writes of 4084-byte packets / a bare socket pair", Figure_t::TimeRatio,
     "BM_UsbWrite/4084/", "BM_SocketWrite/4084/", true, 1.5, true,
     "each write first looks at the abort event, so that a cancelled transfer starts nothing; that one system call "
     "costs about as much as the send of the whole 4 KiB packet: see the row against a socket pair that does the "
     "same"},
    {"bench_usb_link", "USB writes of 4084-byte packets / a socket pair that polls for the abort first",
     Figure_t::TimeRatio, "BM_UsbWrite/4084/", "BM_SocketWriteCancellable/4084/", true, 0, false},
    {"bench_usb_link", "USB writes of 16000-byte packets / a bare socket pair", Figure_t::TimeRatio,
     "BM_UsbWrite/16000/", "BM_SocketWrite/16000/", true, 1.5, true,
     "each write first looks at the abort event, so that a cancelled transfer starts nothing; on this machine that "
     "one system call costs more than half as much as the send of the whole packet: see the row against a socket "
     "pair that does the same"},
    {"bench_usb_link", "USB writes of 16000-byte packets / a socket pair that polls for the abort first",
     Figure_t::TimeRatio, "BM_UsbWrite/16000/", "BM_SocketWriteCancellable/16000/", true, 0, false},
    {"bench_usb_link", "USB reads of 64-byte packets / a bare socket pair", Figure_t::TimeRatio, "BM_UsbRead/64/",
     "BM_SocketRead/64/", true, 0, false},
    {"bench_usb_link", "USB reads of 1000-byte packets / a bare socket pair", Figure_t::TimeRatio, "BM_UsbRead/1000/",
     "BM_SocketRead/1000/", true, 0, false},
    {"bench_usb_link", "USB reads of 4084-byte packets / a bare socket pair", Figure_t::TimeRatio, "BM_UsbRead/4084/",
     "BM_SocketRead/4084/", true, 0, false},
    {"bench_usb_link", "USB reads of 16000-byte packets / a bare socket pair", Figure_t::TimeRatio,
     "BM_UsbRead/16000/", "BM_SocketRead/16000/", true, 0, false},

    {"bench_data_card", "data card page codec: bytes a second", Figure_t::Counter, "BM_PageCodec", "bytes_per_second",
     false, 500e6},
    {"bench_data_card", "whole-card write / its codec part", Figure_t::TimeRatio, "BM_CardWriteAll", "BM_CardBuildOnly",
     true, 2, true,
     "each transfer buffer is built, then sent and waited on while the programmer programs it, so the round trips "
     "add to the codec's time rather than overlap it; those round trips alone, WriteAll's requests replayed, take "
     "about as long as the codec part, and its pages built and sent in the same requests with nothing of the card "
     "around them take about as long as WriteAll: see the rows below"},
    {"bench_data_card", "whole-card write / its pages built and sent alone in the same requests", Figure_t::TimeRatio,
     "BM_CardWriteAll", "BM_CardBuildThenSend", true, 0, false},
    {"bench_data_card", "its pages built and sent alone in the same requests / its codec part", Figure_t::TimeRatio,
     "BM_CardBuildThenSend", "BM_CardBuildOnly", true, 0, false},
    {"bench_data_card", "whole-card write's requests replayed alone / its codec part", Figure_t::TimeRatio,
     "BM_CardWriteRequestsReplayed", "BM_CardBuildOnly", true, 0, false},
    {"bench_data_card", "whole-card verify / its codec part", Figure_t::TimeRatio, "BM_CardVerify", "BM_CardCheckOnly",
     true, 2, true,
     "the card is read one transfer buffer at a time, each asked for and waited on before it is checked, so the "
     "programmer's reading of the cells and the socket's copies add to the codec's time rather than overlap it; "
     "checking and comparing the whole image in memory takes no longer than the codec part: see the row below"},
    {"bench_data_card", "whole-card verify / checking and comparing the whole image in memory", Figure_t::TimeRatio,
     "BM_CardVerify", "BM_CardCheckAndCompareWhole", true, 0, false},
    {"bench_data_card", "data-card send of a 256 MB card's image: peak MiB over the card's own cells", Figure_t::PeakOver,
     "BM_CardSendFromFile", "BM_CardCellsOnly", true, kStreamingMiB},

    {"bench_xml_documents", "16 MiB of elements of one attribute / 1 MiB", Figure_t::TimeRatio,
     "BM_ReadShapedDocument/0/16/", "BM_ReadShapedDocument/0/1/", true, 20},
    {"bench_xml_documents", "16 MiB of elements at the attribute bound / 1 MiB", Figure_t::TimeRatio,
     "BM_ReadShapedDocument/1/16/", "BM_ReadShapedDocument/1/1/", true, 20},
    {"bench_xml_documents", "16 MiB at the bound of namespace declarations in scope / 1 MiB", Figure_t::TimeRatio,
     "BM_ReadShapedDocument/2/16/", "BM_ReadShapedDocument/2/1/", true, 20},
    {"bench_xml_documents", "16 MiB at the bound of distinct names / 1 MiB", Figure_t::TimeRatio,
     "BM_ReadShapedDocument/3/16/", "BM_ReadShapedDocument/3/1/", true, 20},
    {"bench_xml_documents", "16 MiB of elements at the attribute bound / 16 MiB of elements of one attribute",
     Figure_t::TimeRatio, "BM_ReadShapedDocument/1/16/", "BM_ReadShapedDocument/0/16/", true, 0, false},
};

} // namespace bench
