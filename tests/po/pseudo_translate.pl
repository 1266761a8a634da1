#!/usr/bin/perl
# A pseudo-translation for msgfilter: swaps the case of every ASCII letter outside the
# markup, so that every translated text differs from its entry while its pieces stay.
#   msgfilter --keep-header -i IN.po -o OUT.po perl pseudo_translate.pl {i | h | c ON OFF}
use strict;
use warnings;

my ($markup, $on, $off) = @ARGV;
my $quoted = q{(?:[^'"]|['"][^'"]*['"])};
my $piece;
if ($markup eq 'h') {
    $piece = qr{<(?:[^>'"]|['"][^'"]*['"])*>|&[#A-Za-z0-9]+;};
} elsif ($markup eq 'i') {
    $piece = qr{[:&](?:[^.'"]|['"][^'"]*['"])*\.};
} else {
    my ($o, $f) = (quotemeta $on, quotemeta $off);
    $piece = qr{$o(?:[^$f'"]|['"][^'"]*['"])*$f};
}
local $/;
my $text = <STDIN>;
$text =~ s{($piece)|([A-Za-z]+)}{defined $1 ? $1 : ($2 =~ tr/a-zA-Z/A-Za-z/r)}ge;
print $text;
