// The region is declared through two parent prefixes (^^EXBU): not recognised.
DefinitionBlock ("", "DSDT", 2, "BOARD ", "DBLPAREN", 1)
{
    Scope (\_SB)
    {
        Device (DEV0)
        {
            Name (_ADR, Zero)
            Device (DEV1)
            {
                Name (_ADR, Zero)
                OperationRegion (^^EXBU, SystemMemory, 0xFFFF0000, 0xAA55)
            }
        }
    }
}
