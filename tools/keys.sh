#!/bin/sh
# The key check: a model key has one name, the one model/ModelKeys.h gives it, and product
# code names a key from there. Fails on the product sources (not tests, benchmarks or fuzz
# targets) that define a key of the catalogue again:
#
#   constant  a named constant (a scalar, an array or a table, an enumerator, a macro) whose
#             name ends in a word for keys (Key, Section, Setting, Feature, Lock, Capability,
#             Attribute, Field, or their plurals) and that holds a number of the catalogue;
#   look-up   a number of the catalogue written as the key of a look-up by key: the first
#             argument of FindByKey, Exists, Descend, GetValue, SetValue, ..., of the
#             reference printers' Value, Range and Bytes, and the key argument of the value
#             readers of model/SettingValues.h;
#   list      a braced list of three or more different numbers, each one of the catalogue,
#             or a table of three or more rows, each beginning with another such number;
#   name      a name that carries a key's number after a word for a key (FindSetting314,
#             kCapabilitySet113, flag120_), the catalogue's own names included. The feature
#             classes named by their key (GKey927Feature) keep the names their pages know.
#
# Numbers elsewhere are not keys by their value alone: byte offsets of the settings record,
# XL tags, sizes, colours, help and string ids share values with keys, so a number counts
# only where the code uses it as a key. A constant whose name only sounds like a key's says
# "not a key" in a comment on its line or the line before. Prints each finding with file and
# line and fails if there is any.
set -eu
cd "$(dirname "$0")/.."
catalogue=model/ModelKeys.h
if ! files=$(git ls-files -co --exclude-standard -- '*.h' '*.cpp' '*.inl'); then
    echo "key check: cannot list the sources with git; run this in a git checkout" >&2
    exit 2
fi
sources=$(printf '%s\n' "$files" | grep -v -E '^(tests|bench|fuzz)/' | grep -v -x "$catalogue" || true)
[ -n "$sources" ] || { echo "key check: no sources found" >&2; exit 2; }

# shellcheck disable=SC2086
exec perl -e '
use strict;
use warnings;
no warnings "portable";

sub value { my ($text) = @_; return $text =~ /^0x/i ? hex($text) : $text + 0; }

my $catalogue = shift @ARGV;
my (%key, $names);
open(my $in, "<", $catalogue) or die "key check: cannot read $catalogue: $!\n";
while (<$in>) {
    $key{value($1)} = 1 if /^\s*inline\s+constexpr\s+\w+\s+k\w+\s*=\s*(0x[0-9a-fA-F]+|\d+)u?\s*;/;
    $names++ if /^\s*inline\s+constexpr\s/;
}
close $in;
die "key check: no keys in $catalogue\n" unless $names;

my $number = qr/(?<![\w.])(0x[0-9a-fA-F]+|\d+)[uUlL]*(?![\w.])/;
sub isKey { my ($text) = @_; return $key{value($text)}; }

# The name of a constant says it stands for keys when its last word is one of these.
my $keyWord = qr/(?:Keys?|Sections?|Settings?|Features?|Locks?|Capabilit(?:y|ies)|Attributes?|Fields?)/;
# The words that make a number after them in a name the number of a key.
my $numberedWord = qr/(?i:key|section|setting|feature|lock|capability|capabilityset|preset|attribute|option|field|flag|value|text|enum|object|link|has)/;
# The look-ups whose first argument is a key, and the readers whose second argument is one.
my $firstIsKey = qr/(?:\w*ByKey\w*|Exists|Value|Range|Bytes|Capabilities|Descend|Find(?:Typed|Value|String|Range|Composite|InterlockValue)|(?:Get|Set|Create)(?:Value|NarrowString|String|SharedValue)|RemoveInterlockValue|\w*ChangeRecord)/;
my $secondIsKey = qr/(?:FindSetting|FindValue|ValueOf|ValueOr|HoldsValue|NumberOf|NumberOr)/;

my $found = 0;
my ($file, $text, %exempt, %reported);
sub lineOf { my ($offset) = @_; return 1 + (substr($text, 0, $offset) =~ tr/\n//); }
sub report {
    my ($offset, $what) = @_;
    my $line = lineOf($offset);
    # One finding a line: a list of keys in a constant of keys is one fault.
    return if $exempt{$line} || $reported{$line}++;
    print "$file:$line: $what\n";
    $found++;
}

# The text with comments and the contents of string and character literals blanked, lines
# kept, so that offsets still give lines.
sub code {
    my ($source) = @_;
    $source =~ s{(//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\x27(?:\\.|[^\x27\\\n])*\x27)}{
        my $t = $1;
        ($t =~ m{^/} ? "" : "\"\"") . ("\n" x ($t =~ tr/\n//))
    }gse;
    return $source;
}

for ($catalogue, @ARGV) {
    $file = $_;
    open(my $fh, "<", $file) or die "key check: cannot read $file: $!\n";
    my $source = do { local $/; <$fh> };
    close $fh;
    # A number that only looks like a key says so in a comment on its line or the line before.
    %exempt = %reported = ();
    my $n = 0;
    for (split /\n/, $source, -1) { $n++; $exempt{$n} = $exempt{$n + 1} = 1 if m{//.*\bnot a key\b}; }
    $text = code($source);

    # A name that carries a key number after a word for a key.
    while ($text =~ /\b(\w*?$numberedWord(\d{2,})\w*)\b/g) {
        my ($at, $name, $digits) = ($-[0], $1, $2);
        # The feature classes named by their key, and the lock rules by their number.
        next if $name =~ /^GKey\d|FeatureLock\d/;
        next unless isKey($digits);
        report($at, "the name $name carries the number of key " . value($digits));
    }
    next if $file eq $catalogue;

    # Constants (scalars, arrays, tables), enumerators and macros whose name says key.
    while ($text =~ /(?:\b(?:constexpr|const)\s+(?:(?:static|inline)\s+)*[\w:<>]+\s+(\w+)\s*(?:\[[^\]]*\])?\s*(?:=\s*)?(\{[^;]*?\}|$number)\s*;)|(?:^[ \t]*#[ \t]*define[ \t]+(\w+)[ \t]+\(?$number\)?[ \t]*$)|(?:\b(k\w+)\s*=\s*$number\s*[,}])/gm) {
        my $at = $-[0];
        my ($name, $init) = defined $1 ? ($1, $2) : defined $4 ? ($4, $5) : ($6, $7);
        next unless $name =~ /$keyWord$/;
        my @keys = map { value($_) } grep { isKey($_) } ($init =~ /$number/g);
        next unless @keys;
        report($at, "$name holds key " . join(", ", @keys) . "; name it from $catalogue");
    }

    # Look-ups with a number for a key.
    while ($text =~ /\b($firstIsKey)\s*\(\s*$number\s*[,)]/g) {
        my ($at, $call, $literal) = ($-[0], $1, $2);
        next unless isKey($literal);
        report($at, "$call(" . value($literal) . ", ...) looks a key up by its number; name it from $catalogue");
    }
    while ($text =~ /\b($secondIsKey)(?:<[^<>()]*>)?\s*\(\s*[^,()]+,\s*$number\s*[,)]/g) {
        my ($at, $call, $literal) = ($-[0], $1, $2);
        next unless isKey($literal);
        report($at, "$call(..., " . value($literal) . ") looks a key up by its number; name it from $catalogue");
    }

    # Tables whose rows each begin with a key number.
    while ($text =~ /\{((?:\s*\{\s*$number\s*,[^{}]*\}\s*,?){3,})\s*\}/g) {
        my ($at, $rows) = ($-[0], $1);
        my @firsts = map { value($_) } ($rows =~ /\{\s*$number\s*,/g);
        my %distinct = map { $_ => 1 } @firsts;
        next unless keys(%distinct) == @firsts && !grep { !$key{$_} } @firsts;
        report($at, "a table of rows keyed {" . join(", ", @firsts) . "} names keys by their numbers; name them from $catalogue");
    }

    # Lists of key numbers.
    while ($text =~ /\{([^{}]*)\}/g) {
        my ($at, $list) = ($-[0], $1);
        my @numbers = map { value($_) } ($list =~ /$number/g);
        my %distinct = map { $_ => 1 } @numbers;
        next unless keys(%distinct) >= 3 && !grep { !$key{$_} } @numbers;
        report($at, "{" . join(", ", @numbers) . "} lists keys by their numbers; name them from $catalogue");
    }
}
unless ($found) {
    print "key check: no key of $catalogue defined again in " . scalar(@ARGV) . " sources\n";
    exit 0;
}
if ($found) {
    print "key check: $found places define a key of $catalogue again or name it by its number\n";
    exit 1;
}
' "$catalogue" $sources
