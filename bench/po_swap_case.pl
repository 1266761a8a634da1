#!/usr/bin/perl
# A pseudo-translation of a whole HTML PO file at once (msgfilter runs its filter once for
# each entry, too slowly for a large page): every msgstr, its lines joined, with the case of
# its ASCII letters swapped outside the markup, the character references, the escapes and
# the elements left out of translation (class notranslate, translate="no"), so that every
# translation differs from its msgid while its pieces stay.
#   perl po_swap_case.pl < IN.po > OUT.po
use strict;
use warnings;

my $left_out = qr{<(?<left_out>[A-Za-z][A-Za-z0-9]*)\b[^>]*(?:notranslate|translate=\\?"no)[^>]*>.*?</\k<left_out>>};
my $piece = qr{$left_out|<(?:[^>'"]|'[^']*'|"[^"]*")*>|&[#A-Za-z0-9]+;|\\.};
my ($in_msgstr, $joined) = (0, '');

sub put_msgstr {
    return unless $in_msgstr;
    $joined =~ s{($piece)|([A-Za-z]+)}{defined $1 ? $1 : ($3 =~ tr/a-zA-Z/A-Za-z/r)}ge;
    print "msgstr \"$joined\"\n";
    ($in_msgstr, $joined) = (0, '');
}

my $header = 1; # the header entry, whose msgstr stays
while (my $line = <STDIN>) {
    if ($in_msgstr && $line =~ /^"(.*)"$/) {
        $joined .= $1;
        next;
    }
    put_msgstr();
    if (!$header && $line =~ /^msgstr "(.*)"$/) {
        ($in_msgstr, $joined) = (1, $1);
        next;
    }
    $header = 0 if $line =~ /^\s*$/;
    print $line;
}
put_msgstr();
