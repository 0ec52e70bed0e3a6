// Stands in for a damaged editor library: loadable, but without the entry the launcher calls.
extern "C" int celwrightSomethingElse()
{
    return 1;
}
