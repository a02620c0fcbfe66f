/*
 * Builds the texts that tell the user how to call the tool. The usage lines are a constant of
 * their own because RunCli also prints them after a wrong command line. HelpText starts from them,
 * adds the fixed option text, then the list of picture formats asked for at run time, and ends
 * with the exit statuses.
 */
#include "Help.h"

#include <string>
#include <vector>

#include "shapetrace/BitmapIO.h"
#include "shapetrace/cli/Cli.h"

namespace shapetrace::cli {

// Ends with a line break, which both users rely on: RunCli puts its "Try" line straight after it,
// and HelpText adds one more for an empty line.
const char kUsage[] =
    "Usage: shapetrace [OPTIONS] PICTURE -o OUTPUT [-o OUTPUT]...\n"
    "       shapetrace [OPTIONS] PICTURE... --out-dir DIR [--format LIST]\n"
    "       shapetrace [OPTIONS] PICTURE -o - [--format json|svg|dxf]\n";

std::string HelpText() {
    // "Pictures: bmp, gif, ..." wrapped at 78 columns.
    std::string formats = "Pictures:";
    // Index in `formats` where the current line begins, so formats.size() - lineStart is the
    // length of that line so far.
    size_t lineStart = 0;
    const std::vector<std::string> names = SupportedPictureFormats();
    for (size_t i = 0; i < names.size(); ++i) {
        // The comma or full stop belongs to the item, so it is counted in the width and cannot be
        // parted from its name by a line break.
        const std::string item = names[i] + (i + 1 < names.size() ? "," : ".");
        // The 1 is the space put before the item. "Pictures:" has 9 characters, so a first item
        // "bmp," makes 9 + 1 + 4 = 14 and stays on the line; an item that would bring the sum to
        // 79 starts a new one.
        if (formats.size() - lineStart + 1 + item.size() > 78) {
            formats += "\n ";
            // The new line begins at the space just added, not at the line break, hence the 1.
            // With the space that precedes each item, continuation lines are indented by two.
            lineStart = formats.size() - 1;
        }
        formats += ' ' + item;
    }
    // The loop adds nothing for an empty list, which would leave the heading without an end.
    if (names.empty()) formats += " bmp.";
    std::string text = kUsage;
    // The ranges and defaults below are written out by hand, while ParseOptions takes its limits
    // from TCleanParams and kMaxThreads. A changed limit or a new option therefore needs a change
    // here too. Lines are broken by hand as well; only the format list wraps by itself.
    text +=
        "\n"
        "Finds the shapes of each colour region of a picture: strokes, lines and\n"
        "quadrilaterals, or with --mode clean lines along stroke centres, quads,\n"
        "triangles and circles; writes them as data, a drawing or CAD geometry.\n"
        "\n"
        "Outputs (the extension of OUTPUT picks the format, in any letter case):\n"
        "  .json  the regions and the shapes as data\n"
        "  .svg   the result drawing as an SVG 1.1 picture\n"
        "  .dxf   the shapes as DXF (R2000) entities, one layer per kind\n"
        "  .png   the result drawing as a PNG picture\n"
        "  .bmp   the result drawing as a 24-bit BMP picture\n"
        "\n"
        "Options:\n"
        "  -o, --output FILE    write the result to FILE; repeat for more formats;\n"
        "                       '-' writes json (or svg, dxf: --format) to standard output\n"
        "  -d, --out-dir DIR    write the results of every PICTURE as DIR/NAME.EXT,\n"
        "                       NAME being the picture's file name without extension\n"
        "  -f, --format LIST    formats for --out-dir, comma-separated (default json),\n"
        "                       or the format of '-o -'\n"
        "      --max-pixels N   refuse pictures of more than N pixels (default: what\n"
        "                       this machine's memory holds for the --mode that\n"
        "                       runs, at most 100000000)\n"
        "      --pairing MODE   which pairs of points may become a line or an edge:\n"
        "                       all (default) every pair of a colour class, local\n"
        "                       only pairs within one blob (8-connected pixels)\n"
        "      --mode MODE      which analysis: standard (default) or clean (a few\n"
        "                       colour classes; lines along stroke centres, quads,\n"
        "                       triangles and circles fitted to what is drawn)\n"
        "      --speck-size N   clean mode: drop ink parts of fewer than N pixels\n"
        "                       (default 10; 1 to 1000000)\n"
        "      --shortest-line PX  clean mode: straight strokes shorter than PX pixels\n"
        "                       stay strokes, not lines (default 12; 1 to 10000)\n"
        "      --straightness PX  clean mode: how far in pixels a stroke may bend and\n"
        "                       still be one line (default 1.5; 0.1 to 50)\n"
        "      --colour-distance D  clean mode: colours closer than D (sum of the red,\n"
        "                       green and blue differences) are one class; larger\n"
        "                       gives fewer classes (default 120; 10 to 765)\n"
        "      --text WHAT      clean mode: text becomes a box per line (boxes,\n"
        "                       default), a box with the words read by Tesseract\n"
        "                       (read; builds with Tesseract only), or the strokes\n"
        "                       of its letters (strokes)\n"
        "      --colours SCHEME each shape in its kind's colour (kind, default) or\n"
        "                       in its colour class's colour (picture), in the\n"
        "                       drawing and the SVG, DXF, PNG and BMP outputs\n"
        "      --time-limit S   give up a picture whose analysis takes more than S\n"
        "                       seconds (nothing is written for it)\n"
        "  -j, --threads N      use at most N threads for each picture (default: one\n"
        "                       per processor core); 1 runs everything on one thread\n"
        "  -q, --quiet          print neither the progress line, the summaries nor the\n"
        "                       totals of a batch\n"
        "  -v, --verbose        also print what the picture decoders said (one line)\n"
        "  -h, --help           print this help and exit\n"
        "  -V, --version        print the version and exit\n"
        "\n";
    // `formats` has no line break at its end, so the first one that follows closes its line and
    // the second leaves an empty line.
    text += formats;
    text +=
        "\n"
        "\n"
        "Exit status: 0 when every picture was analysed and written, 1 when any\n"
        "failed (each is named on standard error), 2 for a wrong command line.\n";
    return text;
}

}  // namespace shapetrace::cli
