# Demo stand-in for the Perl application: shows what the launcher gave it,
# then runs until an interrupt (Ctrl+C) or for TWK_DEMO_SECONDS (default 60).
use strict;
use warnings;
use Cwd qw(getcwd);

$| = 1;
print "Tidewick demo: script $0\n";
print "  argument: [$_]\n" for @ARGV;
print "  no arguments\n" unless @ARGV;
print "  working directory: ", getcwd(), "\n";
print "  \@INC begins: [$INC[0]]\n";

$SIG{INT} = sub {
    print "Tidewick demo: interrupted, shutting down in 1 s\n";
    sleep 1;
    exit 0;
};
my $seconds = $ENV{TWK_DEMO_SECONDS} // 60;
print "Tidewick demo: running for up to $seconds s; Ctrl+C ends it\n";
my $end = time + $seconds;
while ((my $left = $end - time) > 0) {
    sleep $left;
}
exit 0;
