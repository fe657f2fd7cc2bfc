ALTER TABLE `cddl_drift_shard`.`cddl_drift_shard__events__auto_shard` ADD COLUMN `source` STRING NULL  COMMENT "" AFTER `kind`;
